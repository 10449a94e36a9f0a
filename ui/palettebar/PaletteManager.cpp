/*
 * Keeps one flag byte per tool command and the tool-mode word, and carries them to the palette
 * bars, the cursor and the palette state of the attached view. A chosen tool runs through
 * SelectTool, which may open its palette, toggles the flags, re-derives the dependent tools,
 * repaints the buttons, may run a number dialog and ends with the cursor. SetTargetView moves the
 * data between views: it stores into the old state, then attaches and perhaps applies the new one.
 * The position words link the profile, the defaults and the floating frames; loading them moves no
 * bar until SaveOrRestorePositions(false) runs. m_attached gates the saving, so it must still be
 * set when the bars are measured.
 */
#include "ui/palettebar/PaletteManager.h"

#include "app/settings/ProfileEntries.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/ResourceBlock.h"
#include "app/settings/PropertyIds.h"
#include "platform/ui/Frame.h"
#include "platform/ui/ShellHelpers.h"
#include "platform/ui/Wnd.h"
#include "ui/elementdlg/ElementPropDlgs.h"
#include "ui/elementdlg/PalCustomDlgs.h"
#include "ui/palette/PaletteState.h"
#include "ui/palettebar/PaletteBar.h"

#include <algorithm>

namespace {

// Both ends belong to the range. The rows of the table follow one another from 16400 to 16573
// without gap or overlap, so Reset writes each flag byte once. A gap would leave old flags
// standing, and an id outside would index past m_flags.
struct ToolRange {
    UINT first, last;
    BYTE palette;
    bool exclusive;
    bool enabled;
};

// The initial flag table by id ranges: palette, exclusive, enabled.
constexpr ToolRange kToolRanges[] = {
    {16400, 16409, 0, true, true},  {16410, 16413, 0, false, false}, {16414, 16420, 0, true, true},
    {16421, 16421, 0, false, true}, {16422, 16433, 0, true, true},   {16434, 16446, 3, true, true},
    {16447, 16455, 2, true, true},  {16456, 16473, 1, true, true},   {16474, 16497, 2, true, true},
    {16498, 16503, 0, true, true},  {16504, 16517, 4, true, true},   {16518, 16528, 5, true, true},
    {16529, 16545, 6, true, true},  {16546, 16547, 2, true, true},   {16548, 16548, 3, true, true},
    {16549, 16551, 6, true, true},  {16552, 16552, 5, true, true},   {16553, 16553, 2, true, true},
    {16554, 16555, 4, true, true},  {16556, 16557, 3, true, true},   {16558, 16558, 4, true, true},
    {16559, 16560, 1, true, true},  {16561, 16561, 0, true, true},   {16562, 16562, 5, true, true},
    {16563, 16567, 3, true, true},  {16568, 16573, 0, false, true},
};

// Slot 0 belongs to the multi-measure rest, slots 1 and 2 to the custom time signature, slots 3
// and 4 to the custom rhythmic group; OpenCustomToolDialog relies on this order.
constexpr WORD kDefaultValues[CPaletteManager::kValueCount] = {2, 4, 4, 3, 1};

// The first id of each run, 16400 and 16422, is not matched, so the dot rules in ToggleTool do not
// cover those two, while SelectTool still records them as the last note or rest.
bool IsNoteOrRestValue(UINT id) { return (id >= 16401 && id <= 16408) || (id >= 16423 && id <= 16430); }
bool IsDot(UINT id) { return id == ID_TOOL_DOT || id == ID_TOOL_DOUBLE_DOT; }

} // namespace

// Masking keeps each coordinate inside its own 12 bits, so a large top cannot reach the visible
// bit; 4100 becomes 4. For left 300 (0x12C), top 50 (0x32) and visible, the word is 0x8003212C.
DWORD MakePalettePos(int left, int top, bool visible)
{
    const DWORD x = left < 0 ? 0 : static_cast<DWORD>(left) & 0xFFF;
    const DWORD y = top < 0 ? 0 : static_cast<DWORD>(top) & 0xFFF;
    return x | (y << 12) | (visible ? PALETTE_POS_VISIBLE : 0);
}

// The right and bottom limits are applied last, so they win when the frame is larger than the
// room. With a work area of 0..1000 by 0..800 and a 100 by 60 frame, (950, 1200) becomes (900,
// 770). A frame 1100 wide would land at x = -100.
CPoint ClampPaletteToWorkArea(CPoint at, CSize frame, const CRect& workArea)
{
    const int x = std::min(std::max(at.x, workArea.left), workArea.right - frame.cx);
    const int y = std::min(std::max(at.y, workArea.top), workArea.bottom - frame.cy / 2);
    return CPoint(x, y);
}

// Only an exactly equal corner counts as taken. With corners (10,10) and (26,26), a palette at
// (10,10) moves to (26,26), then to (42,42), where the search finds nothing and stops.
CPoint CascadePalette(CPoint at, const std::vector<CPoint>& visibleCorners)
{
    // Each step moves away from every corner met so far, so at most one step per corner.
    for (size_t steps = 0; steps <= visibleCorners.size(); ++steps) {
        const bool taken = std::find(visibleCorners.begin(), visibleCorners.end(), at) != visibleCorners.end();
        if (!taken) break;
        at.x += kPaletteCascadeStep;
        at.y += kPaletteCascadeStep;
    }
    return at;
}

CPaletteManager::CPaletteManager()
{
    Reset();
    // The bars are bare objects here, holding a pointer back to this manager; CreateBars gives
    // them windows later.
    for (int i = 0; i < kPaletteCount; ++i) m_bars[static_cast<size_t>(i)] = std::make_unique<CPaletteBar>(this, i);
}

// The windows are destroyed while the manager is still whole; the windowless bars that DropBars
// puts in their place are then freed with m_bars.
CPaletteManager::~CPaletteManager() { DropBars(); }

// ---- the bars ----

namespace {

// The palette bars' style: top alignment, bottom border, fly-by help, tips and dynamic size.
constexpr DWORD kPaletteBarStyle = 0x2834;

} // namespace

void CPaletteManager::SetMainFrame(CWnd* frame)
{
    // The same frame is let through again while bar 0 has no window, so a call made before the
    // frame's window existed can be repeated to get the bars.
    if (frame == m_mainFrame && (!frame || BarHasWindow(0)))
        return;
    DropBars();
    // Bars of another frame start unattached: the next score view restores their places.
    m_attached = false;
    // The target is let go without being stored into. When another frame is set instead, the
    // target stays, but StoreState writes nothing until SetTargetView attaches again.
    if (!frame)
        m_target = nullptr;
    m_mainFrame = frame;
    // A window that is no CFrameWnd, or has no handle yet, is remembered as the main frame but
    // gets no bars.
    if (auto* site = dynamic_cast<CFrameWnd*>(frame); site && site->m_hWnd)
        CreateBars(site);
}

// Each bar is replaced by a new object, not just stripped of its window, so pointers obtained
// earlier from GetBar are dead afterwards. The IsWindow test covers a handle whose window has
// already gone.
void CPaletteManager::DropBars()
{
    for (int i = 0; i < kPaletteCount; ++i) {
        auto& bar = m_bars[static_cast<size_t>(i)];
        if (bar && bar->m_hWnd && ::IsWindow(bar->m_hWnd))
            bar->DestroyWindow();
        bar = std::make_unique<CPaletteBar>(this, i);
    }
}

void CPaletteManager::CreateBars(CFrameWnd* frame)
{
    for (int i = 0; i < kPaletteCount; ++i) {
        CPaletteBar& bar = *m_bars[static_cast<size_t>(i)];
        // A bar that fails to get its window is passed over and the others go on; BarHasWindow
        // then keeps later operations away from it.
        if (!bar.Create(frame, kPaletteBarStyle, ID_PALETTE_FIRST + static_cast<UINT>(i)))
            continue;
        bar.m_bOwnPlacement = true;
        bar.ShowWindow(SW_HIDE);
        const DWORD word = m_positions[static_cast<size_t>(i)];
        frame->FloatControlBar(&bar, CPoint(PalettePosLeft(word), PalettePosTop(word)), CBRS_ALIGN_TOP);
    }
    UpdateBarButtons();
}

CPaletteBar* CPaletteManager::GetBar(int index) const
{
    return index >= 0 && index < kPaletteCount ? m_bars[static_cast<size_t>(index)].get() : nullptr;
}

bool CPaletteManager::BarHasWindow(int index) const
{
    const CPaletteBar* bar = GetBar(index);
    return bar && bar->m_hWnd && ::IsWindow(bar->m_hWnd);
}

bool CPaletteManager::IsBarVisible(int index) const { return BarHasWindow(index) && GetBar(index)->IsVisible(); }

CRect CPaletteManager::GetBarFrameRect(int index) const
{
    CRect rect;
    if (BarHasWindow(index))
        GetBar(index)->GetFloatingFrame()->GetWindowRect(&rect);
    return rect;
}

// Null until the main frame is a CFrameWnd with a window; FloatBar, ShowBar and
// LayOutDefaultPositions do nothing in that case.
CFrameWnd* CPaletteManager::DockSite() const
{
    auto* frame = dynamic_cast<CFrameWnd*>(m_mainFrame);
    return frame && frame->m_hWnd ? frame : nullptr;
}

namespace {

// The mini frame a floating bar sits in, or null.
CMiniDockFrameWnd* MiniFrameOf(CPaletteBar* bar)
{
    if (!bar || !bar->IsFloating())
        return nullptr;
    auto* mini = dynamic_cast<CMiniDockFrameWnd*>(bar->GetParent());
    // The mini frame must name this very bar as its own. Otherwise the callers take the route
    // through the main frame, which does not assume a one-bar frame.
    return mini && mini->m_hWnd && mini->m_pBar == bar ? mini : nullptr;
}

} // namespace

// A floating bar is moved and shown through its own mini frame: the main frame's layout does not
// change, so it is not laid out (and repainted) again for every bar.
void CPaletteManager::FloatBar(int index, CPoint at)
{
    CFrameWnd* frame = DockSite();
    if (!frame || !BarHasWindow(index))
        return;
    CPaletteBar* bar = GetBar(index);
    if (CMiniDockFrameWnd* mini = MiniFrameOf(bar)) {
        // A frame already at the wanted corner is left alone, which spares a needless refit when
        // positions are restored unchanged.
        if (GetBarFrameRect(index).TopLeft() != at)
            mini->FitBar(at);
        return;
    }
    frame->FloatControlBar(bar, at, CBRS_ALIGN_TOP);
}

void CPaletteManager::ShowBar(int index, bool show)
{
    CFrameWnd* frame = DockSite();
    if (!frame || !BarHasWindow(index))
        return;
    CPaletteBar* bar = GetBar(index);
    if (CMiniDockFrameWnd* mini = MiniFrameOf(bar)) {
        // Bar and mini frame each have their own visibility, so the call is skipped only when both
        // already match. A visible bar in a hidden frame still gets both set.
        if ((bar->IsVisible() != FALSE) == show && (mini->IsWindowVisible() != FALSE) == show)
            return;
        // SW_SHOWNOACTIVATE shows the window without activating it, so the active window keeps the
        // keyboard.
        bar->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
        mini->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
        return;
    }
    frame->ShowControlBar(bar, show ? TRUE : FALSE);
}

void CPaletteManager::CloseBar(int index)
{
    // A floating bar's frame is asked to close; a docked one is hidden.
    CPaletteBar* bar = GetBar(index);
    // BarHasWindow comes first because bar is null for an index out of range; the short circuit
    // keeps it from being dereferenced.
    if (!BarHasWindow(index) || !bar->IsVisible())
        return;
    if (bar->IsFloating() && bar->GetParent())
        bar->GetParent()->SendMessage(WM_CLOSE);
    else
        ShowBar(index, false);
}

bool CPaletteManager::MainWindowMinimised() const
{
    return m_mainFrame && m_mainFrame->m_hWnd && ::IsWindow(m_mainFrame->m_hWnd) && m_mainFrame->IsIconic();
}

// Brings the buttons in line with m_flags. SetSelected, ToggleTool and ResetButtonFlags change
// flags alone, so a caller that wants the change seen must come here afterwards. Controls whose
// command is not a tool are left as they are.
void CPaletteManager::UpdateBarButtons()
{
    for (int i = 0; i < kPaletteCount; ++i) {
        if (!BarHasWindow(i))
            continue;
        for (const auto& control : GetBar(i)->GetControls()) {
            const UINT id = static_cast<UINT>(control->GetCommandId());
            if (!IsTool(id))
                continue;
            control->SetCheck(IsToolSelected(id));
            // The check is set even on a control without a window; enabling and repainting need
            // the handle.
            if (control->m_hWnd) {
                control->EnableWindow(IsToolEnabled(id) ? TRUE : FALSE);
                control->Invalidate(FALSE);
            }
        }
    }
}

void CPaletteManager::ClosePalettePopups()
{
    for (int i = 0; i < kPaletteCount; ++i)
        if (BarHasWindow(i))
            GetBar(i)->ClosePopups();
}

void CPaletteManager::DetachPalettes()
{
    // Saving has to come before the two steps below: SaveOrRestorePositions(true) returns at once
    // when m_attached is false, and bars already hidden would be saved with their visible bits
    // cleared.
    if (m_attached && !MainWindowMinimised())
        SaveOrRestorePositions(true);
    m_attached = false;
    for (int i = 0; i < kPaletteCount; ++i) ShowBar(i, false);
    ClosePalettePopups();
}

void CPaletteManager::SaveOrRestorePositions(bool save)
{
    if (MainWindowMinimised() || (save && !m_attached))
        return;
    const CRect work = GetWorkArea();
    for (int i = 0; i < kPaletteCount; ++i) {
        if (!BarHasWindow(i))
            continue;
        DWORD& word = m_positions[static_cast<size_t>(i)];
        if (save) {
            // Hidden bars are measured too, so a closed palette keeps its place and loses just its
            // visible bit.
            const CRect frame = GetBarFrameRect(i);
            word = MakePalettePos(frame.left, frame.top, IsBarVisible(i));
            continue;
        }
        const CPoint at(PalettePosLeft(word), PalettePosTop(word));
        FloatBar(i, at);
        ShowBar(i, PalettePosVisible(word));
        // The frame is measured after the bar floats, since the clamp needs its size. A second
        // move follows only when the clamp changed the corner. The word keeps the unclamped corner
        // until the next save.
        const CRect frame = GetBarFrameRect(i);
        const CPoint held = ClampPaletteToWorkArea(at, frame.Size(), work);
        if (held != at)
            FloatBar(i, held);
    }
}

CRect CPaletteManager::GetWorkArea() const
{
    if (m_workArea) return *m_workArea;
    CRect area;
    // On failure the area is made empty, which LayOutDefaultPositions takes as a sign to leave the
    // words alone.
    if (!::GetWorkArea(area)) area.SetRectEmpty();
    return area;
}

void CPaletteManager::ComputeDefaultPositions()
{
    BYTE bytes[kPaletteCount * 4] = {};
    CResourceBlock block;
    block.Load(IDR_PALETTE_POSITIONS, bytes, sizeof bytes);
    const CRect work = GetWorkArea();
    for (int i = 0; i < kPaletteCount; ++i) {
        const BYTE* b = bytes + 4 * i;
        // The bytes are put together lowest first, the order LoadOrSavePositions writes: 2C 21 03
        // 80 gives 0x8003212C.
        const DWORD word = b[0] | (DWORD(b[1]) << 8) | (DWORD(b[2]) << 16) | (DWORD(b[3]) << 24);
        // A work area starting left of or above zero also works, because the unsigned sum wraps
        // before it is masked: 300 with a work area at -100 gives 200. In the next line the mask
        // also drops the visible bit, which the shift has brought down to bit 19.
        const DWORD left = (word + static_cast<DWORD>(work.left)) & 0xFFF;
        const DWORD top = ((word >> 12) + static_cast<DWORD>(work.top)) & 0xFFF;
        m_positions[static_cast<size_t>(i)] = left | (top << 12) | (word & PALETTE_POS_VISIBLE);
    }
    // Where bars have windows, this replaces the corners just computed but keeps the visible bits.
    LayOutDefaultPositions();
}

void CPaletteManager::LayOutDefaultPositions()
{
    const CRect area = GetWorkArea();
    if (area.IsRectEmpty() || !DockSite())
        return;
    // The palettes shown by default come first, in their order; the hidden ones follow, so that
    // showing them later covers none either. They fill columns from the work area's left edge,
    // top down, where the main window leaves its strip free.
    std::vector<int> order;
    for (bool visible : {true, false})
        for (int i = 0; i < kPaletteCount; ++i)
            if (PalettePosVisible(m_positions[static_cast<size_t>(i)]) == visible)
                order.push_back(i);
    int x = area.left, y = area.top, columnRight = area.left;
    for (int i : order) {
        if (!BarHasWindow(i))
            continue;
        const CSize size = GetBarFrameRect(i).Size();
        if (size.cx <= 0 || size.cy <= 0)
            continue;
        // A palette that would pass the bottom starts a new column, unless it is already at the
        // top, so one taller than the work area still gets a place. With an area 600 high from 0
        // and palettes 50 by 250, the tops are 0 and 252; the third would end at 504 + 250 = 754,
        // so it goes to x = 52, y = 0.
        if (y > area.top && y + size.cy > area.bottom) {
            x = columnRight + kPaletteGap;
            y = area.top;
        }
        DWORD& word = m_positions[static_cast<size_t>(i)];
        word = MakePalettePos(x, y, PalettePosVisible(word));
        y += size.cy + kPaletteGap;
        // The widest palette of the column sets where the next column begins.
        columnRight = std::max(columnRight, x + static_cast<int>(size.cx));
    }
}

// Answers 1 when the palette was opened, 0 when it was hidden or has no window.
int CPaletteManager::ShowPalette(UINT barId, UINT tool)
{
    const int index = static_cast<int>(barId) - static_cast<int>(ID_PALETTE_FIRST);
    if (!BarHasWindow(index))
        return 0;
    CPaletteBar* bar = GetBar(index);
    bar->SelectCommand(static_cast<int>(tool));
    if (bar->IsVisible()) {
        ShowBar(index, false);
        return 0;
    }
    // With no bar named beforehand, the visible bar with the highest index other than this one is
    // taken.
    if (!m_barToRecycle)
        for (int i = kPaletteCount - 1; i >= 0; --i)
            if (i != index && IsBarVisible(i)) {
                m_barToRecycle = ID_PALETTE_FIRST + static_cast<UINT>(i);
                break;
            }
    // Shift and Ctrl held together cancel the recycling for this opening, with a beep; the palette
    // then cascades from its own corner.
    if (GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0) {
        MessageBeep(0xFFFFFFFF);
        m_barToRecycle = 0;
    }
    const int recycled = static_cast<int>(m_barToRecycle) - static_cast<int>(ID_PALETTE_FIRST);
    if (m_barToRecycle && m_barToRecycle != barId && AppGetBool(PROP_PALETTE_RECYCLE) && BarHasWindow(recycled)) {
        // The corner is read first, then the old bar is hidden and the new one put exactly there,
        // without cascading.
        const CPoint at = GetBarFrameRect(recycled).TopLeft();
        ShowBar(recycled, false);
        FloatBar(index, at);
    } else {
        const CPoint own = GetBarFrameRect(index).TopLeft();
        std::vector<CPoint> corners;
        for (int i = 0; i < kPaletteCount; ++i)
            if (i != index && IsBarVisible(i))
                corners.push_back(GetBarFrameRect(i).TopLeft());
        const CPoint at = CascadePalette(own, corners);
        if (at != own)
            FloatBar(index, at);
    }
    ShowBar(index, true);
    // The choice holds for one opening; the next one picks a bar afresh unless SetBarToRecycle
    // names it.
    m_barToRecycle = 0;
    return 1;
}

void CPaletteManager::ShowAllPalettes(bool show)
{
    m_barToRecycle = 0;
    for (int i = 0; i < kPaletteCount; ++i) {
        if (show)
            ShowBar(i, true);
        else
            CloseBar(i);
    }
}

void CPaletteManager::LoadOrSavePositions(bool save)
{
    BYTE bytes[kPaletteCount * 4] = {};
    if (save) {
        for (int i = 0; i < kPaletteCount; ++i)
            for (int k = 0; k < 4; ++k)
                bytes[4 * i + k] = static_cast<BYTE>(m_positions[static_cast<size_t>(i)] >> (8 * k));
        WriteProfileBinaryById(IDS_PALETTE_POSITIONS_ENTRY, bytes, sizeof bytes);
        return;
    }
    // The defaults are laid under the stored value, so they must be computed first. A stored value
    // of 10 bytes replaces palettes 0 and 1 and the low 16 bits of palette 2, that is its left and
    // the lowest 4 bits of its top.
    ComputeDefaultPositions();
    for (int i = 0; i < kPaletteCount; ++i)
        for (int k = 0; k < 4; ++k)
            bytes[4 * i + k] = static_cast<BYTE>(m_positions[static_cast<size_t>(i)] >> (8 * k));
    // A shorter stored value replaces only the bytes it has.
    BYTE stored[sizeof bytes] = {};
    UINT size = 0;
    if (!GetProfileBinaryById(IDS_PALETTE_POSITIONS_ENTRY, stored, sizeof stored, &size)) return;
    // The reported size is capped, so a size above 28 cannot make the copy run past either buffer.
    std::copy(stored, stored + std::min<UINT>(size, sizeof stored), bytes);
    for (int i = 0; i < kPaletteCount; ++i) {
        const BYTE* b = bytes + 4 * i;
        m_positions[static_cast<size_t>(i)] = b[0] | (DWORD(b[1]) << 8) | (DWORD(b[2]) << 16) | (DWORD(b[3]) << 24);
    }
}

// Puts back data only. The main frame, the bars with their buttons, the work area set by hand and
// the dialog runner stay as they are, and the target is dropped without being stored into.
void CPaletteManager::Reset()
{
    // The whole byte is assigned, which also clears the selected bit.
    for (const ToolRange& r : kToolRanges)
        for (UINT id = r.first; id <= r.last; ++id)
            m_flags[id - ID_TOOL_FIRST] = static_cast<BYTE>(r.palette | (r.exclusive ? TOOL_EXCLUSIVE : 0) |
                                                            (r.enabled ? TOOL_ENABLED : 0));
    m_attached = false;
    m_target = nullptr;
    m_mode = TOOLMODE_INSERT;
    m_cursorId = 0;
    m_rememberedMode = TOOLMODE_INSERT;
    m_rememberedTool = 0;
    m_rememberedBeam = 0;
    m_rememberedDot = 0;
    m_lastNoteOrRest = ID_TOOL_NOTE_QUARTER;
    m_positions.fill(0);
    m_barToRecycle = 0;
    for (int i = 0; i < kValueCount; ++i) m_values[static_cast<size_t>(i)] = kDefaultValues[i];
}

void CPaletteManager::SetSelected(UINT id, bool on)
{
    if (!IsTool(id)) return;
    BYTE& f = m_flags[id - ID_TOOL_FIRST];
    f = static_cast<BYTE>(on ? (f | TOOL_SELECTED) : (f & ~TOOL_SELECTED));
}

// The lowest id wins. A note or rest value may be selected together with a dot, and as the dots
// (16432, 16433) have higher ids, the value is the one reported.
UINT CPaletteManager::GetCurrentTool() const
{
    for (int i = 0; i < kToolCount; ++i)
        if ((m_flags[static_cast<size_t>(i)] & (TOOL_EXCLUSIVE | TOOL_SELECTED)) == (TOOL_EXCLUSIVE | TOOL_SELECTED))
            return ID_TOOL_FIRST + static_cast<UINT>(i);
    return 0;
}

// The search stops at the edge of the tool ids, so a first outside them answers 0 at once.
UINT CPaletteManager::FindSelectedTool(UINT first, UINT last) const
{
    for (UINT id = first; id <= last && IsTool(id); ++id)
        if (IsToolSelected(id)) return id;
    return 0;
}

void CPaletteManager::ToggleTool(UINT id)
{
    if (!IsTool(id)) return;
    // Read before the loop, because the loop clears the tool's own bit when it is exclusive and
    // selected.
    const bool wasSelected = IsToolSelected(id);
    if (IsToolExclusive(id)) {
        for (UINT q = ID_TOOL_FIRST; q <= ID_TOOL_LAST; ++q) {
            if (!IsToolExclusive(q) || !IsToolSelected(q)) continue;
            // A dot stays with the note or rest value it was chosen for.
            if (IsDot(q) && IsNoteOrRestValue(id) && wasSelected) continue;
            // With 16403 selected, choosing dot 16432 leaves 16403 on and clears the other dot.
            // Choosing 16404 next clears both 16403 and 16432, since 16404 was not selected
            // before. Had 16403 been chosen again, it would go off and the dot would stay.
            if (IsDot(id) && IsNoteOrRestValue(q)) continue;
            SetSelected(q, false);
        }
    }
    SetSelected(id, !wasSelected);
}

// Changes enabled bits only; a tool that becomes disabled keeps its selected bit, which is why
// IsToolArmed tests both.
void CPaletteManager::UpdateDependentTools()
{
    auto anySelected = [this](UINT first, UINT last) { return FindSelectedTool(first, last) != 0; };
    auto setEnabled = [this](UINT id, bool on) {
        BYTE& f = m_flags[id - ID_TOOL_FIRST];
        f = static_cast<BYTE>(on ? (f | TOOL_ENABLED) : (f & ~TOOL_ENABLED));
    };
    const bool shortNote = anySelected(16404, 16408);
    // The grace tool follows a narrower range while no beam is selected. With 16407 chosen the
    // beams are enabled and 16413 is not; once a beam is selected too, 16413 is enabled with the
    // beams.
    if (!anySelected(ID_TOOL_BEAM_RIGHT, ID_TOOL_BEAM_LEFT)) {
        for (UINT id = ID_TOOL_BEAM_RIGHT; id <= ID_TOOL_BEAM_LEFT; ++id) setEnabled(id, shortNote);
        setEnabled(ID_TOOL_GRACE, anySelected(16404, 16406));
    } else {
        for (UINT id = ID_TOOL_BEAM_RIGHT; id <= ID_TOOL_GRACE; ++id) setEnabled(id, shortNote);
    }
}

int CPaletteManager::SelectTool(UINT id)
{
    if (!IsTool(id)) {
        RefreshCursor();
        return 0;
    }
    const int palette = GetToolPalette(id);
    if (BarHasWindow(palette)) {
        // A chosen tool shows its palette, except a dot chosen from the notes or the barlines.
        if (!GetBar(palette)->IsVisible() && !(IsDot(id) && palette <= 1))
            ShowPalette(ID_PALETTE_FIRST + static_cast<UINT>(palette), id);
        // Needed for a bar that was already visible, or one left hidden for a dot, where
        // ShowPalette did not run.
        GetBar(palette)->SelectCommand(static_cast<int>(id));
    }
    ToggleTool(id);
    // The beams are a radio group among themselves.
    if (id >= ID_TOOL_BEAM_RIGHT && id <= ID_TOOL_BEAM_LEFT && !IsToolExclusive(id) && IsToolSelected(id)) {
        // Beams are not exclusive, so ToggleTool leaves the other beams on and they are cleared
        // here. Choosing the selected beam again does not reach this point and leaves no beam on.
        for (UINT b = ID_TOOL_BEAM_RIGHT; b <= ID_TOOL_BEAM_LEFT; ++b) SetSelected(b, false);
        SetSelected(id, true);
    }
    // The dependent flags must be settled before the buttons are painted from them, and the
    // buttons before the dialog, so that they already show the choice while a modal dialog is
    // open.
    UpdateDependentTools();
    UpdateBarButtons();
    OpenCustomToolDialog(id);
    RefreshCursor();
    // The id is recorded whether the toggle switched the tool on or off.
    if ((id >= ID_TOOL_NOTE_BREVE && id <= ID_TOOL_NOTE_LAST) || (id >= ID_TOOL_REST_BREVE && id <= ID_TOOL_REST_LAST))
        m_lastNoteOrRest = id;
    return 1;
}

void CPaletteManager::OpenCustomToolDialog(UINT id)
{
    if ((m_mode & TOOLMODE_RESTORING) || !IsToolExclusive(id) || !IsToolSelected(id)) return;
    auto run = [this](CDialog& dlg) { return m_runDialog ? m_runDialog(dlg) : dlg.DoModal(); };
    // Handles two neighbouring slots from first on; anything but OK leaves both as they were.
    auto pair = [this, &run](CPalNumberPairDlg& dlg, int first) {
        dlg.m_nFirst = m_values[static_cast<size_t>(first)];
        dlg.m_nSecond = m_values[static_cast<size_t>(first + 1)];
        if (run(dlg) != IDOK) return;
        m_values[static_cast<size_t>(first)] = dlg.GetStoredFirst();
        m_values[static_cast<size_t>(first + 1)] = dlg.GetStoredSecond();
    };
    if (id == ID_TOOL_MULTI_REST) {
        CPalCustomRestDlg dlg;
        dlg.m_nValue = m_values[0];
        if (run(dlg) == IDOK) m_values[0] = dlg.GetStoredValue();
    } else if (id == ID_TOOL_CUSTOM_TIME) {
        CPalCustomTimeSignatureDlg dlg;
        pair(dlg, 1);
    } else if (id == ID_TOOL_CUSTOM_GROUP) {
        CPalCustomRhytmicGroupDlg dlg;
        pair(dlg, 3);
    }
}

// Without all, the tools that are not exclusive keep their selection: the beams, the grace tool,
// 16421 and 16568 to 16573.
void CPaletteManager::ResetButtonFlags(bool all)
{
    for (UINT id = ID_TOOL_FIRST; id <= ID_TOOL_LAST; ++id)
        if (all || IsToolExclusive(id)) SetSelected(id, false);
}

void CPaletteManager::SaveTools()
{
    m_rememberedTool = GetCurrentTool();
    m_rememberedBeam = FindSelectedTool(ID_TOOL_BEAM_RIGHT, ID_TOOL_BEAM_LEFT);
    // The dot is kept apart because GetCurrentTool reports the note or rest value when both are
    // selected.
    m_rememberedDot = FindSelectedTool(ID_TOOL_DOT, ID_TOOL_DOUBLE_DOT);
    m_rememberedMode = m_mode & TOOLMODE_GROUP;
}

void CPaletteManager::RestoreTools()
{
    // The restoring bit stops OpenCustomToolDialog, so bringing back a custom tool does not ask
    // for its numbers again.
    m_mode = (m_mode & ~TOOLMODE_GROUP) | m_rememberedMode | TOOLMODE_RESTORING;
    // SelectTool toggles, so a tool still selected here would be switched off instead of restored.
    ResetButtonFlags(true);
    SelectTool(m_rememberedTool);
    if (m_rememberedBeam) SelectTool(m_rememberedBeam);
    // The dot has to follow its note: a newly chosen note clears the dots, while a dot leaves the
    // note alone. When a dot was the only exclusive tool, the first SelectTool has already brought
    // it back, and selecting it again would turn it off.
    if (m_rememberedDot && !FindSelectedTool(ID_TOOL_DOT, ID_TOOL_DOUBLE_DOT)) SelectTool(m_rememberedDot);
    m_mode &= ~TOOLMODE_RESTORING;
}

bool CPaletteManager::IsModeHeld()
{
    if (m_mode & TOOLMODE_HELD) {
        // GetKeyState is negative while the key is down. The held mode thus ends in the first call
        // made after Shift is released, so this query can change tools, mode and cursor.
        if (GetKeyState(VK_SHIFT) >= 0) {
            RestoreTools();
            // The held bit lies inside TOOLMODE_GROUP, so RestoreTools may bring it back from the
            // remembered mode; clearing it here ends the hold in either case.
            m_mode &= ~TOOLMODE_HELD;
        }
        return (m_mode & TOOLMODE_HELD) != 0;
    }
    return (GetKeyState(VK_CAPITAL) & 1) != 0;
}

// Picks the cursor by a fixed priority: delete, zoom, 0x3000, 0x300, 0x100400, hand, nudge. The
// hidden-symbols cursor is a starting value that any of these replaces. With mode 0x10010 and no
// tool it stays; with a tool the result is 0 and the fallback flag is set.
void CPaletteManager::UpdateCursor(UINT tool, bool busy, bool busyVariant, bool handClosed)
{
    m_mode &= ~TOOLMODE_FALLBACK_CURSOR;
    UINT cursor = 0;
    if (busy) {
        // A busy state returns early with the fallback flag cleared, even when the cursor id is 0.
        m_cursorId = busyVariant ? IDC_GRAPH_EDIT : 0;
        return;
    }
    if ((m_mode & TOOLMODE_HIDDEN_SYMBOLS) && !tool) cursor = IDC_HIDDEN_SYMBOLS;
    // Delete gives its cursor only without a current tool; otherwise the later modes are still
    // tried.
    if ((m_mode & TOOLMODE_DELETE) && !tool) {
        cursor = IDC_DELETE;
    } else if (m_mode & TOOLMODE_ZOOM) {
        cursor = IDC_ZOOM;
        // Zoom sets the fallback flag although it has a cursor of its own.
        m_mode |= TOOLMODE_FALLBACK_CURSOR;
    } else if (m_mode & 0x3000) {
        cursor = IDC_MODE_3000;
    } else if (m_mode & 0x300) {
        cursor = IDC_SELECT;
    } else if (m_mode & 0x100400) {
        cursor = 0;
        m_mode |= TOOLMODE_FALLBACK_CURSOR;
    } else if (m_mode & TOOLMODE_HAND) {
        cursor = handClosed ? IDC_HAND_CLOSED : IDC_HAND_OPEN;
    } else if (m_mode & TOOLMODE_NUDGE) {
        cursor = IDC_NUDGE;
    }
    if (!cursor) m_mode |= TOOLMODE_FALLBACK_CURSOR;
    m_cursorId = cursor;
}

void CPaletteManager::RefreshCursor(bool busy, bool busyVariant, bool handClosed)
{
    UpdateCursor(GetCurrentTool(), busy, busyVariant, handClosed);
    POINT at{};
    if (GetCursorPos(&at)) SetCursorPos(at.x, at.y);
}

void CPaletteManager::SetTargetView(CPaletteState* state)
{
    // The old state is stored first, while the bars still stand as its view left them;
    // DetachPalettes hides them, and the placements would then be stored as not shown. The pointer
    // is not owned, so a state must pass through ForgetTarget before it is destroyed.
    if (m_target) StoreState(*m_target);
    m_target = state;
    if (!state) {
        DetachPalettes();
        return;
    }
    // Positions are restored on the first attachment only; going from one view to another leaves
    // the bars in place unless the state is applied below.
    if (!m_attached) {
        m_attached = true;
        SaveOrRestorePositions(false);
    }
    if (AppGetBool(PROP_SMART_PALETTES)) ApplyState(*state);
}

void CPaletteManager::StoreState(CPaletteState& state) const
{
    if (!m_attached) return;
    for (int i = 0; i < kToolCount; ++i)
        state.SetToolSelected(i, (m_flags[static_cast<size_t>(i)] & TOOL_SELECTED) != 0);
    for (int i = 0; i < kValueCount; ++i) state.SetCustomValue(i, m_values[static_cast<size_t>(i)]);
    // The further bars are never made, so only the palettes have placements to store.
    for (int i = 0; i < kPaletteCount; ++i) {
        if (!BarHasWindow(i))
            continue;
        CPaletteState::Placement placement;
        placement.shown = IsBarVisible(i) != FALSE;
        // A hidden bar stores no corner, and ApplyState reads the corner of shown placements only.
        if (placement.shown) {
            const CRect frame = GetBarFrameRect(i);
            placement.left = frame.left;
            placement.top = frame.top;
        }
        state.SetPlacement(i, placement);
    }
    state.SetModeFlags(m_mode);
    // Marks the state as filled; until then ApplyState ignores its contents and uses the default
    // places.
    state.SetValid(true);
}

void CPaletteManager::ApplyState(const CPaletteState& state)
{
    // A state never stored keeps the tools; the bars go to their default places.
    if (!state.IsValid()) {
        ComputeDefaultPositions();
        ClosePalettePopups();
        SaveOrRestorePositions(false);
        return;
    }
    // The bits are set directly, not through SelectTool, so no other tool is deselected and no
    // dialog opens.
    for (int i = 0; i < kToolCount; ++i) SetSelected(ID_TOOL_FIRST + static_cast<UINT>(i), state.IsToolSelected(i));
    for (int i = 0; i < kValueCount; ++i) m_values[static_cast<size_t>(i)] = state.GetCustomValue(i);
    for (int i = 0; i < kPaletteCount; ++i) {
        if (!BarHasWindow(i))
            continue;
        const CPaletteState::Placement placement = state.GetPlacement(i);
        if (placement.shown) {
            // A corner from a file stays where the window arithmetic holds.
            FloatBar(i, CPoint(std::clamp<LONG>(placement.left, -32000, 32000), std::clamp<LONG>(placement.top, -32000, 32000)));
            ShowBar(i, true);
        } else {
            CloseBar(i);
        }
    }
    m_mode = state.GetModeFlags();
    UpdateBarButtons();
    // The applied placement is measured back into the position words, so that a later save to the
    // profile writes what is on screen.
    if (m_attached && !MainWindowMinimised())
        SaveOrRestorePositions(true);
}

CPaletteManager& GetPaletteManager()
{
    // Built on the first call and destroyed at program exit, when its destructor drops any bars
    // left.
    static CPaletteManager manager;
    return manager;
}
