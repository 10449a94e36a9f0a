// The score view's input: mouse presses, moves and the wheel go to the rulers in the two bands and
// to the editing controller elsewhere (in page pixels); keys run the view's key tables as commands;
// the context menu of a right click and the owner-drawn items of the voice menus. The view edits
// nothing itself: the controller and the command handlers do.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "app/shell/TitleMenu.h"
#include "platform/core/StringTable.h"
#include "platform/gdi/CDC.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WinThread.h"
#include "res/strings/StringIds.h"
#include "res/ui/ResourceIds.h"
#include "score/model/Score.h"
#include "ui/palettebar/PaletteManager.h"
#include "view/ScoreEditController.h"
#include "view/ScoreView.h"
#include "view/ScoreViewDocument.h"
#include "view/ZoomWnd.h"

#include <algorithm>
#include <cstring>

namespace {

// The keys' order in the tables; the keypad's 1 to 9 take the digits' places.
constexpr char kKeyLetters[] = "123456789ABCDFGHILOPRSTUVXYZ";
// sizeof also counts the string's terminating zero, so one is taken off: 28 keys, indices 0 to 27.
constexpr int kKeyCount = sizeof(kKeyLetters) - 1;

// Entry i belongs to character i of kKeyLetters, so a key must be added to or removed from both at
// the same place. A missing entry would be filled with 0, which OnKeyDown takes as "no command".
constexpr UINT kPlainKeys[kKeyCount] = {
    16401, 16402, 16403, 16404, 16405, 16406, 16407, 16408, 16400,  // notes 1/1 .. 1/128, 2/1
    32850,  // A: next beam tool
    32776,  // B: beam selected notes
    32845,  // C: insert mode
    32848,  // D: dot tool
    63547,  // F: half-beam direction
    32900,  // G: delete selected articulations
    32936,  // H: split selected stems
    16456,  // I: barline
    63502,  // L: swap stems
    32855,  // O: select mode
    16510,  // P: piano
    16425,  // R: rest 1/4
    32837,  // S: stem direction
    16499,  // T: triplet
    32853,  // U: unify signatures
    32849,  // V: multiple-tie tool
    32878,  // X: delete mode toggle
    32901,  // Y: join selected stems
    32879,  // Z: cluster tool toggle
};
// Natural, flat, sharp.
constexpr UINT kCtrlKeys[] = {16420, 16418, 16416};
// Rests 1/1 .. 1/32.
constexpr UINT kShiftKeys[] = {16423, 16424, 16425, 16426, 16427, 16428};

// The numeric keypad's digits.
constexpr UINT kKeypad1 = VK_NUMPAD0 + 1;
constexpr UINT kKeypad9 = VK_NUMPAD0 + 9;

constexpr UINT ID_PREVIOUS_PAGE = 32807;
constexpr UINT ID_NEXT_PAGE = 32808;

// Owner-drawn menu items are this wide.
constexpr UINT kVoiceItemWidth = 64;

// The sign bit of the key state means "held down"; the low bit, the toggle state, does not make
// the value negative.
bool KeyDown(int vk) { return GetKeyState(vk) < 0; }

// Gives the shared zoom window only while it is live, so that callers need a single null check
// before using it.
CZoomWnd* LiveZoomWnd()
{
    CZoomWnd* zoom = CZoomWnd::GetShared();
    return zoom && zoom->IsLive() ? zoom : nullptr;
}

// Whether an owner-drawn menu item belongs to a title menu (whose own item the menu draws).
bool IsTitleMenu(HMENU menu)
{
    // The permanent lookup finds only menus that a CMenu object is attached to and makes no
    // temporary wrapper. A plain popup therefore gives null and counts as a voice menu.
    return menu && DYNAMIC_DOWNCAST(CTitleMenu, CMenu::FromHandlePermanent(menu)) != nullptr;
}

// A scroll message has 16 bits for the position. Clamping keeps an overshoot at the nearest end:
// -5 becomes 0 where a bare cast would give 65531, and 70000 becomes 65535 instead of 4464.
WPARAM ScrollRequest(UINT code, int position)
{
    return MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(std::clamp(position, 0, 0xFFFF)));
}

}  // namespace

// ---- helpers ----

int CKantorel4View::KeyIndex(UINT vk)
{
    // Must come before the letter search: the code of keypad 1 is 0x61, a lowercase "a" as a
    // character, which the table does not hold. Keypad 1 gives index 0, the same as the digit 1.
    if (vk >= kKeypad1 && vk <= kKeypad9)
        return static_cast<int>(vk - kKeypad1);
    // strchr also finds the terminating zero, so a code of 0 would give index 28, one past the
    // tables.
    if (vk == 0 || vk > 0x7F)
        return -1;
    // The virtual key codes of digits and capital letters equal their ASCII characters: "A" (0x41)
    // is found at index 9. Function keys such as F1 (0x70) coincide with lowercase letters and so
    // do not match.
    const char* found = std::strchr(kKeyLetters, static_cast<int>(vk));
    return found ? static_cast<int>(found - kKeyLetters) : -1;
}

// Shift is looked at before Ctrl, and neither falls back to the plain table. The key 3 (index 2)
// gives 16403 plain, 16416 with Ctrl and 16425 with Shift; Ctrl+A (index 9) lies past the Ctrl
// table and gives 0, no command.
UINT CKantorel4View::KeyCommand(int index, bool shift, bool ctrl)
{
    if (index < 0 || index >= kKeyCount)
        return 0;
    if (shift)
        return index < static_cast<int>(std::size(kShiftKeys)) ? kShiftKeys[index] : 0;
    if (ctrl)
        return index < static_cast<int>(std::size(kCtrlKeys)) ? kCtrlKeys[index] : 0;
    return kPlainKeys[index];
}

// The bands stay in place while the page scrolls beneath them, so the scroll is added and the band
// taken off: client x 150 with a scroll of 200 and a left band of 20 is page x 330.
CPoint CKantorel4View::ToPagePixels(CPoint client) const
{
    const CPoint scroll = GetScrollPosition();
    return CPoint(client.x + scroll.x - m_nLeftBand, client.y + scroll.y - m_nTopBand);
}

// The scan pane hands the mouse to the controller only for the hand and zoom tools; the other pane
// does so in every mode.
bool CKantorel4View::ForwardsMouse() const
{
    return !IsScanPane() || GetPaletteManager().IsMode(TOOLMODE_HAND | TOOLMODE_ZOOM);
}

void CKantorel4View::RefreshCursor(int flag)
{
    const bool graph = m_pController && m_pController->IsGraphEditing();
    GetPaletteManager().RefreshCursor(graph, graph, flag != 0);
}

namespace {

// The null sender matters: UpdateAllViews skips the view it is given, and the calling view has to
// be redrawn too. A view without a document updates itself directly.
void UpdateAll(CKantorel4View& view)
{
    if (CDocument* doc = view.GetDocument())
        doc->UpdateAllViews(nullptr, HINT_SCORE_GENERAL);
    else
        view.OnUpdate(nullptr, HINT_SCORE_GENERAL, nullptr);
}

}  // namespace

// ---- left button ----

void CKantorel4View::OnLButtonDown(UINT nFlags, CPoint point)
{
    // With the capture the button's release arrives here even when the mouse has left the window;
    // OnLButtonUp gives it back.
    SetCapture();
    CScore* score = GetScore();
    // Remembered before the controller can change the score. ShowScanWindowAfterFirstEdit compares
    // it with the value after the release to notice the edit.
    m_bPristineAtPress = score && score->GetParam(0);
    // The top band is tested first, so the corner where the two bands meet belongs to the
    // horizontal ruler. The rulers take plain client coordinates, without the scroll.
    if (point.y < m_nTopBand) {
        m_horizontalRuler.OnPress(point.x, point.y);
    } else if (point.x < m_nLeftBand) {
        m_verticalRuler.OnPress(point.x, point.y);
    } else {
        // A drag with the hand tool measures its first step from this point.
        m_nLastClickX = point.x;
        m_nLastClickY = point.y;
        if (m_pController && ForwardsMouse()) {
            m_pController->ResetRubberBandTrail();
            // The point passes through two conversions, client to page pixels and then to the
            // controller's document coordinates. The views are redrawn only when the controller
            // returns true.
            if (m_pController->OnLeftButtonDown(m_pController->DocPointOf(ToPagePixels(point)), nFlags)) {
                Invalidate(TRUE);
                UpdateAll(*this);
            }
        }
        RefreshCursor(1);
    }
    if (CZoomWnd* zoom = LiveZoomWnd(); zoom && m_hWnd)
        zoom->MoveOwnerToFront(m_hWnd);
    Default();
}

// A non-zero dragged id means that the press took hold of a ruler marker. The release then ends
// that drag and updates the layout, and the controller is not told of a button it never saw
// pressed.
void CKantorel4View::OnLButtonUp(UINT, CPoint point)
{
    ReleaseCapture();
    if (m_horizontalRuler.GetDraggedId() != 0 || m_verticalRuler.GetDraggedId() != 0) {
        if (m_horizontalRuler.GetDraggedId() != 0)
            m_horizontalRuler.OnRelease();
        else
            m_verticalRuler.OnRelease();
        if (m_pController)
            m_pController->UpdateLayout();
    } else {
        RefreshCursor(0);
        if (m_pController && ForwardsMouse())
            m_pController->OnLeftButtonUp(m_pController->DocPointOf(ToPagePixels(point)));
        UpdateAll(*this);
        // Posted, so it is handled after this release: a move without buttons at the last recorded
        // position lets the controller follow the mouse again although it has not moved.
        if (m_hWnd)
            PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(m_nLastMouseX, m_nLastMouseY));
    }
    // Has to follow the controller's handling of the release, since it looks at what the gesture
    // left in the score.
    ShowScanWindowAfterFirstEdit(true);
    Default();
}

// ---- right button and the context menu ----

bool CKantorel4View::OpensContextMenu() const
{
    // The properties mode is enough by itself; in insert or delete mode the menu opens only while
    // no tool is chosen (tool 0), because with a tool the right button goes to the controller.
    const CPaletteManager& palette = GetPaletteManager();
    if (palette.IsMode(TOOLMODE_PROPERTIES))
        return true;
    return palette.IsMode(TOOLMODE_INSERT | TOOLMODE_DELETE) && palette.GetCurrentTool() == 0;
}

void CKantorel4View::OnRButtonDown(UINT nFlags, CPoint point)
{
    CScore* score = GetScore();
    m_bPristineAtPress = score && score->GetParam(0);
    // Returns before the mouse is captured, so the menu can track the mouse itself, and the
    // controller sees no press.
    if (OpensContextMenu()) {
        ShowContextMenu(point);
        return;
    }
    SetCapture();
    if (m_pController && ForwardsMouse())
        m_pController->OnRightButtonDown(m_pController->DocPointOf(ToPagePixels(point)), nFlags);
    Invalidate(TRUE);
    Default();
}

void CKantorel4View::ShowContextMenu(CPoint client)
{
    m_nLastClickX = client.x;
    m_nLastClickY = client.y;
    CMenu menu;
    if (!menu.LoadMenu(IDR_SCORE_CONTEXT))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    // The popup leaves the loaded menu and belongs to the title menu from here on.
    const HMENU handle = popup->m_hMenu;
    // RemoveMenu, unlike DeleteMenu, detaches the popup without destroying it. Were it left in
    // place, both the loaded menu and the title menu would destroy the same handle.
    menu.RemoveMenu(0, MF_BYPOSITION);
    CTitleMenu title;
    title.Attach(handle);
    title.AddTitle(LoadStringText(IDS_LAYOUT_PROPERTIES));
    // The main window's update handlers set the items' states.
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(title.m_hMenu), 0);
    CPoint screen = client;
    ClientToScreen(&screen);
    // This view is the owner, so the chosen command and the owner-draw messages come here. The
    // call returns once the menu has closed; only then may it be destroyed.
    title.TrackPopupMenu(TPM_LEFTALIGN, screen.x, screen.y, this);
    title.DestroyMenu();
}

void CKantorel4View::OnRButtonUp(UINT, CPoint point)
{
    ReleaseCapture();
    if (m_pController && ForwardsMouse())
        m_pController->OnRightButtonUp(m_pController->DocPointOf(ToPagePixels(point)));
    UpdateAll(*this);
    if (m_hWnd)
        PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(m_nLastMouseX, m_nLastMouseY));
    ShowScanWindowAfterFirstEdit(true);
    Default();
}

// ---- mouse moves, wheel, leave and cursor ----

void CKantorel4View::OnMouseMove(UINT nFlags, CPoint point)
{
    // The order of the branches sets the priority: a ruler marker being dragged, then the hand
    // tool, then the controller. Only one of them gets the move.
    if (m_verticalRuler.GetDraggedId() != 0) {
        m_verticalRuler.OnDrag(point.y);
        Invalidate(TRUE);
    } else if (m_horizontalRuler.GetDraggedId() != 0) {
        m_horizontalRuler.OnDrag(point.x);
        Invalidate(TRUE);
    } else if (GetPaletteManager().IsMode(TOOLMODE_HAND) && (nFlags & MK_LBUTTON)) {
        // The page follows the mouse: the scroll moves by what the mouse moved since the last point.
        if (point.x != m_nLastClickX || point.y != m_nLastClickY) {
            // The old point is kept before it is overwritten, so each move scrolls by its own step
            // and not by the whole distance since the press.
            const int oldX = m_nLastClickX;
            const int oldY = m_nLastClickY;
            m_nLastClickX = point.x;
            m_nLastClickY = point.y;
            if (CWnd* parent = GetParent()) {
                const CScrollBar* horizontal = GetScrollBarCtrl(SB_HORZ);
                const CScrollBar* vertical = GetScrollBarCtrl(SB_VERT);
                // Moving the mouse left scrolls right. With a scroll of 300 pixels, a move from x
                // 120 to 100 and a divisor of 10, the new position is (300 + 120 - 100) / 10 = 32.
                // The lower bound of 1 prevents a division by zero.
                const int x = (GetScrollPixel(SB_HORZ) + oldX - point.x) / std::max(1, GetDivisor(SB_HORZ));
                const int y = (GetScrollPixel(SB_VERT) + oldY - point.y) / std::max(1, GetDivisor(SB_VERT));
                // The parent gets the message a dragged scroll bar would send, with the bar's
                // window handle, or null when the view has no such bar.
                parent->PostMessage(WM_HSCROLL, ScrollRequest(SB_THUMBTRACK, x),
                                    reinterpret_cast<LPARAM>(horizontal ? horizontal->m_hWnd : nullptr));
                parent->PostMessage(WM_VSCROLL, ScrollRequest(SB_THUMBTRACK, y),
                                    reinterpret_cast<LPARAM>(vertical ? vertical->m_hWnd : nullptr));
            }
            RefreshCursor(1);
            Invalidate(FALSE);
            UpdateWindow();
            if (m_nPaneCount == 2)
                if (CKantorel4View* other = GetSiblingPane(); other && other != this && other->m_hWnd) {
                    other->Invalidate(FALSE);
                    other->UpdateWindow();
                }
        }
    } else if (((nFlags & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0 ||
                (point.x > m_nLeftBand && point.y > m_nTopBand)) &&
               m_pController && ForwardsMouse()) {
        // With a button held the controller gets the moves over the bands and outside the window
        // too, so that a gesture is not cut off at the edge. Without one, only points beyond both
        // bands come here.
        const CPoint page = ToPagePixels(point);
        const bool changed = m_pController->OnMouseMove(m_pController->DocPointOf(page), nFlags);
        // Runs whether or not the controller reports a change, since the scan point follows the
        // mouse and not the edits.
        TrackScanPoint(page);
        if (changed)
            UpdateAll(*this);
    }
    CScrollZoomView::OnMouseMove(nFlags, point);
}

void CKantorel4View::TrackScanPoint(CPoint pagePixels)
{
    CZoomWnd* zoom = LiveZoomWnd();
    if (!zoom || !zoom->IsWindowVisible() || !zoom->IsFollowingMouse() || !m_pController)
        return;
    // Stays -1 unless the mapping sets a page, and is passed on like that.
    int imagePage = -1;
    const CPoint imagePoint = m_pController->MapPointToImage(m_pController->DocPointOf(pagePixels), &imagePage);
    ShowScanPoint(imagePage, imagePoint);
}

BOOL CKantorel4View::OnMouseWheel(UINT nFlags, short zDelta, CPoint point)
{
    // Stops the two panes from sending the wheel back and forth without end. The other pane
    // handles the mirrored message like any wheel turn and mirrors it in its turn; that nested
    // message finds the flag set here and returns at once.
    if (m_bMirroring)
        return FALSE;
    Invalidate(TRUE);
    // Scrolls first, because the conversion to page pixels below has to use the new scroll
    // position.
    const BOOL result = CScrView::OnMouseWheel(nFlags, zDelta, point);
    if (m_pController) {
        m_pController->ResetInsertCursor();
        // The wheel's point is on the screen; the guide goes to the page point under it.
        CPoint client = point;
        if (m_hWnd)
            ScreenToClient(&client);
        m_pController->MoveInsertCursor(m_pController->DocPointOf(ToPagePixels(client)));
    }
    if (m_nPaneCount == 2)
        if (CKantorel4View* other = GetSiblingPane(); other && other != this && other->m_hWnd) {
            m_bMirroring = true;
            // SendMessage returns only when the other pane is done, so the flag covers the whole
            // exchange. The point stays in screen coordinates, as the wheel message requires.
            other->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(nFlags), static_cast<WORD>(zDelta)),
                               MAKELPARAM(point.x, point.y));
            m_bMirroring = false;
        }
    return result;
}

void CKantorel4View::OnMouseLeave()
{
    // A tracking request ends with the leave message. Clearing the flag makes the next OnSetCursor
    // ask again.
    m_bLeaveTracked = false;
    // While the document is busy the controller is left alone.
    if (!IsDocumentBusy() && m_pController) {
        m_pController->OnMouseLeave();
        Invalidate(TRUE);
    }
}

BOOL CKantorel4View::OnSetCursor(CWnd*, UINT, UINT)
{
    if (!m_bLeaveTracked && m_hWnd) {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        m_bLeaveTracked = TrackMouseEvent(&track) != FALSE;
    }
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
}

// ---- keys ----

void CKantorel4View::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // The scan pane runs no key itself; when there is no other pane the key is dropped.
    if (IsScanPane()) {
        if (CKantorel4View* other = GetSiblingPane(); other && other != this)
            other->OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    const bool shift = KeyDown(VK_SHIFT);
    const bool ctrl = KeyDown(VK_CONTROL);
    if (m_pController && m_pController->IsInsertCursorVisible()) {
        // The argument is false only for the Ctrl key itself and true for the rest.
        m_pController->CancelGesture(nChar != VK_CONTROL);
        Invalidate(TRUE);
    }
    CWnd* parent = GetParent();
    switch (nChar) {
    case VK_CAPITAL:
        UpdateAll(*this);
        Default();
        return;
    case VK_PRIOR:
        SendMessage(WM_COMMAND, ID_PREVIOUS_PAGE, 0);
        Default();
        return;
    case VK_NEXT:
        SendMessage(WM_COMMAND, ID_NEXT_PAGE, 0);
        Default();
        return;
    case VK_END:
        OnVScroll(SB_BOTTOM, 0, nullptr);
        Default();
        return;
    case VK_HOME:
        OnVScroll(SB_TOP, 0, nullptr);
        Default();
        return;
    case VK_LEFT:
    case VK_RIGHT:
        // While the song plays the keys step the player by a bar.
        if (IScoreViewDocument* doc = GetViewDocument(); doc && doc->StepPlayer(nChar == VK_LEFT ? -1 : 1)) {
            Default();
            return;
        }
        // Reached when the player did not step, including when there is no document. Horizontal
        // scrolling is posted to the parent, while the vertical keys call this view's own handler.
        if (parent)
            parent->PostMessage(WM_HSCROLL, MAKEWPARAM(nChar == VK_LEFT ? SB_LINELEFT : SB_LINERIGHT, 0), 0);
        Default();
        return;
    case VK_UP:
    case VK_DOWN:
        // Ctrl with Up or Down moves the selection by +1 or -1 instead of scrolling.
        if (ctrl) {
            if (m_pController)
                m_pController->NudgeSelection(nChar == VK_UP ? 1 : -1, 0);
            Invalidate(TRUE);
            UpdateAll(*this);
        } else {
            OnVScroll(nChar == VK_UP ? SB_LINEUP : SB_LINEDOWN, 0, nullptr);
        }
        Default();
        return;
    case VK_SHIFT:
        Default();
        return;
    default:
        break;
    }
    const int index = KeyIndex(nChar);
    if (index < 0) {
        Default();
        return;
    }
    if (shift) {
        // Only the first six keys have a Shift command. Shift+7 (index 6) gives 0, and the key
        // ends here without default handling.
        const UINT command = KeyCommand(index, true, false);
        if (command == 0)
            return;
        CPaletteManager& palette = GetPaletteManager();
        // Done before the command is sent, so that the command runs with the restored tools.
        if (palette.IsMode(TOOLMODE_HELD)) {
            palette.RestoreTools();
            RefreshCursor(0);
            UpdateAll(*this);
        }
        Default();
        SendMessage(WM_COMMAND, command, 0);
        // Then the key counts as a Shift press.
        Default();
        return;
    }
    // Ctrl+2 gives 16418 and a plain 2 gives 16402. The command is posted and runs after this
    // handler has returned, whereas a Shift command is sent and finishes inside it.
    const UINT command = KeyCommand(index, false, ctrl);
    if (command != 0)
        PostMessage(WM_COMMAND, command, 0);
}

void CKantorel4View::OnKeyUp(UINT nChar, UINT, UINT)
{
    CPaletteManager& palette = GetPaletteManager();
    // Letting go of Shift ends the held mode when no Shift command has restored the tools before.
    if (nChar == VK_SHIFT && palette.IsMode(TOOLMODE_HELD)) {
        palette.RestoreTools();
        RefreshCursor(0);
        UpdateAll(*this);
    }
    Default();
}

// ---- owner-drawn voice menu items ----

void CKantorel4View::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    // The measure structure has no menu handle, so the menu being measured is asked for
    // separately; when drawing, hwndItem holds it.
    if (!lpMeasureItemStruct || lpMeasureItemStruct->CtlType != ODT_MENU || IsTitleMenu(AfxGetMeasuringMenu())) {
        CWnd::OnMeasureItem(nIDCtl, lpMeasureItemStruct);
        return;
    }
    lpMeasureItemStruct->itemWidth = kVoiceItemWidth;
    lpMeasureItemStruct->itemHeight = static_cast<UINT>(GetSystemMetrics(SM_CYMENU));
}

void CKantorel4View::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    const DRAWITEMSTRUCT* item = lpDrawItemStruct;
    // Voice items carry their number as item data, from 1 up, with kVoiceMenuAll as the highest
    // value. Anything else leaves dc null and is not painted here.
    const bool voiceItem = item && item->CtlType == ODT_MENU &&
                           !IsTitleMenu(reinterpret_cast<HMENU>(item->hwndItem)) && item->itemData >= 1 &&
                           item->itemData <= kVoiceMenuAll;
    CDC* dc = voiceItem ? CDC::FromHandle(item->hDC) : nullptr;
    if (dc) {
        // The DC belongs to the menu, so the colours and the background mode changed below are put
        // back by RestoreDC.
        const int saved = dc->SaveDC();
        CRect rect(item->rcItem);
        if (item->itemState & ODS_SELECTED) {
            dc->FillSolidRect(&rect, GetSysColor(COLOR_HIGHLIGHT));
            dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            dc->FillSolidRect(&rect, dc->GetBkColor());
        }
        rect.DeflateRect(2, 2);
        // The height is also the width of the check mark's column on the left and of the colour
        // swatch on the right. An item of 64 by 20 shrinks to 60 by 16, which leaves 28 pixels for
        // the text.
        const int height = rect.Height();
        if (item->itemState & ODS_CHECKED) {
            // The check mark in the top-left corner.
            CPen pen(PS_SOLID, 2, dc->GetTextColor());
            CPen* oldPen = dc->SelectObject(&pen);
            // The mark's size is kept between 4 and 12. At a height of 16 it is 12, and the stroke
            // runs through (1, 6), (4, 10) and (11, 1) from the corner.
            const int s = std::max(4, std::min(height, 12));
            dc->MoveTo(rect.left + 1, rect.top + s / 2);
            dc->LineTo(rect.left + s / 3, rect.top + s - 2);
            dc->LineTo(rect.left + s - 1, rect.top + 1);
            // The pen must leave the DC before its destructor deletes it at the end of this block.
            dc->SelectObject(oldPen);
        }
        CString text;
        if (item->itemData == kVoiceMenuAll)
            text = LoadStringText(IDS_VOICE_ALL);
        else
            text.Format(LoadStringText(IDS_VOICE_NUMBER), static_cast<int>(item->itemData));
        dc->SetBkMode(TRANSPARENT);
        CRect textRect(rect.left + height, rect.top, rect.right - height, rect.bottom);
        dc->DrawText(text, &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        // The voice colours are found by offset, voice 1 at PROP_COLOR_ERROR + 1, so their ids
        // must follow that one without gaps and in voice order.
        const int colourId = item->itemData == kVoiceMenuAll ? PROP_COLOR_DEFAULT
                                                             : PROP_COLOR_ERROR + static_cast<int>(item->itemData);
        const CRect swatch(rect.right - height, rect.top, rect.right, rect.bottom);
        dc->FillSolidRect(&swatch, AppGetDword(colourId));
        // A sunken edge: shadow above and left, highlight below and right.
        dc->Draw3dRect(&swatch, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        dc->RestoreDC(saved);
    }
    CWnd::OnDrawItem(nIDCtl, lpDrawItemStruct);
}

// ---- the scan view window after a first edit ----

void CKantorel4View::ShowScanWindowAfterFirstEdit(bool replaceSplit)
{
    CScore* score = GetScore();
    // Goes on only when the score's parameter 0 was set at the press and is clear now; a gesture
    // that left it unchanged does nothing.
    if (!m_bPristineAtPress || !score || score->GetParam(0))
        return;
    // With a preview the window is not opened now; the wish is noted in the preview, and
    // replaceSplit also sets the first pane's size to 0.
    if (m_pPreview) {
        m_pPreview->showScanWindowAfterwards = true;
        if (replaceSplit)
            m_pPreview->firstPaneSize = 0;
        return;
    }
    // The command is a toggle, so it is sent only while the window is hidden; otherwise it would
    // close it.
    if (CZoomWnd* zoom = LiveZoomWnd(); zoom && !zoom->IsWindowVisible())
        OnScanWindowCommand(ID_SCAN_WINDOW_TOGGLE);
}

// ---- rulers ----

void CKantorel4View::UpdateRulers()
{
    // The rulers are left as they are before the view has panes, in the scan pane and without a
    // controller.
    if (m_nPaneCount == 0 || IsScanPane() || !m_pController)
        return;
    m_pController->FillRulers(m_verticalRuler, m_horizontalRuler);
}

void CKantorel4View::OnRulerMarkerMoved(int id, int position)
{
    if (!m_pController)
        return;
    m_pController->ApplyRulerMarker(id, position);
    UpdateAll(*this);
}

// Null means either that there is no document or that the document has no such flag, so callers
// must check before reading it.
bool* CKantorel4View::GetDocumentBusyFlag() const
{
    IScoreViewDocument* doc = GetViewDocument();
    return doc ? doc->GetBusyFlag() : nullptr;
}
