// CPaletteManager: the one application-wide keeper of the editing tools. For each of the 174 tool
// commands (16400 .. 16573) it holds a flag byte (palette, selected, enabled, exclusive); it keeps
// the tool-mode word (insert, delete, select, zoom, nudge, properties, hand tool and toggles), the
// remembered tools, the five custom tool values, the cursor that goes with tool and mode, and the
// document palette state it is attached to. It owns the seven palette bars; they get windows when
// the main frame is set, and every operation on a bar skips a bar without one.
#pragma once

#include "platform/core/Geometry.h"
#include "platform/core/Types.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CDialog;
class CFrameWnd;
class CPaletteBar;
class CPaletteState;
class CWnd;

// Tool commands and palette bars.
constexpr UINT ID_TOOL_FIRST = 16400;
constexpr UINT ID_TOOL_LAST = 16573;
constexpr UINT ID_PALETTE_FIRST = 16384;
constexpr UINT ID_PALETTE_LAST = 16390;
constexpr UINT ID_TOOL_NOTE_BREVE = 16400;
constexpr UINT ID_TOOL_NOTE_QUARTER = 16403;
constexpr UINT ID_TOOL_NOTE_LAST = 16408;
constexpr UINT ID_TOOL_CLUSTER = 16409;
constexpr UINT ID_TOOL_BEAM_RIGHT = 16410;
constexpr UINT ID_TOOL_BEAM_LEFT = 16412;
constexpr UINT ID_TOOL_GRACE = 16413;
constexpr UINT ID_TOOL_REST_BREVE = 16422;
constexpr UINT ID_TOOL_REST_LAST = 16430;
constexpr UINT ID_TOOL_MULTI_REST = 16431;
constexpr UINT ID_TOOL_DOT = 16432;
constexpr UINT ID_TOOL_DOUBLE_DOT = 16433;
constexpr UINT ID_TOOL_CUSTOM_TIME = 16497;
constexpr UINT ID_TOOL_CUSTOM_GROUP = 16503;

// Tool flag byte.
constexpr BYTE TOOL_PALETTE_MASK = 0x1F;
constexpr BYTE TOOL_SELECTED = 0x20;
constexpr BYTE TOOL_ENABLED = 0x40;
constexpr BYTE TOOL_EXCLUSIVE = 0x80;

// Tool-mode word.
constexpr DWORD TOOLMODE_STEM_INVERT = 0x1;
constexpr DWORD TOOLMODE_STEM_UP = 0x2;
constexpr DWORD TOOLMODE_FALLBACK_CURSOR = 0x4;
constexpr DWORD TOOLMODE_HELD = 0x8;
constexpr DWORD TOOLMODE_INSERT = 0x10;
constexpr DWORD TOOLMODE_DELETE = 0x40;
constexpr DWORD TOOLMODE_SELECT = 0x100;
constexpr DWORD TOOLMODE_ZOOM = 0x800;
constexpr DWORD TOOLMODE_RESTORING = 0x4000;
constexpr DWORD TOOLMODE_NUDGE = 0x8000;
constexpr DWORD TOOLMODE_HIDDEN_SYMBOLS = 0x10000;
constexpr DWORD TOOLMODE_PROPERTIES = 0x100000;
constexpr DWORD TOOLMODE_HAND = 0x200000;
constexpr DWORD TOOLMODE_AUTO_SPACING = 0x400000;
constexpr DWORD TOOLMODE_AUTO_BEAMING = 0x800000;
// The exclusive group of modes: choosing one replaces these bits.
constexpr DWORD TOOLMODE_GROUP = 0x30BF58;

// Palette position word: left in bits 0 to 11, top in bits 12 to 23, bit 31 visible.
constexpr DWORD PALETTE_POS_VISIBLE = 0x80000000;
constexpr UINT IDR_PALETTE_POSITIONS = 299;
constexpr UINT IDS_PALETTE_POSITIONS_ENTRY = 63513;
constexpr int kPaletteCascadeStep = 16;
// Pixels between palettes laid side by side.
constexpr int kPaletteGap = 2;

inline int PalettePosLeft(DWORD word) { return static_cast<int>(word & 0xFFF); }
inline int PalettePosTop(DWORD word) { return static_cast<int>((word >> 12) & 0xFFF); }
inline bool PalettePosVisible(DWORD word) { return (word & PALETTE_POS_VISIBLE) != 0; }
// A word for a frame's top-left corner: each coordinate 0 when negative, else its low 12 bits.
DWORD MakePalettePos(int left, int top, bool visible);
// Where a bar's floating frame of the given size goes for its word: held inside the work area, the
// whole width on the left and right, on the top, and half the height at the bottom.
CPoint ClampPaletteToWorkArea(CPoint at, CSize frame, const CRect& workArea);
// Where a palette opened at its own corner goes past the visible palettes' corners: 16 pixels
// right and down from any corner it meets, scanned again from the first each time.
CPoint CascadePalette(CPoint at, const std::vector<CPoint>& visibleCorners);

// Cursor resources chosen for tool and mode (0: the standard arrow).
constexpr UINT IDC_GRAPH_EDIT = 221;
constexpr UINT IDC_HIDDEN_SYMBOLS = 20607;
constexpr UINT IDC_DELETE = 20602;
constexpr UINT IDC_ZOOM = 20603;
constexpr UINT IDC_MODE_3000 = 165;
constexpr UINT IDC_SELECT = 19353;
constexpr UINT IDC_HAND_CLOSED = 343;
constexpr UINT IDC_HAND_OPEN = 342;
constexpr UINT IDC_NUDGE = 212;

class CPaletteManager {
public:
    static constexpr int kToolCount = 174;
    static constexpr int kValueCount = 5;
    static constexpr int kPaletteCount = 7;

    CPaletteManager();
    ~CPaletteManager();
    CPaletteManager(const CPaletteManager&) = delete;
    CPaletteManager& operator=(const CPaletteManager&) = delete;

    // Back to the state of program start (every tool deselected, insert mode, default values).
    void Reset();

    // The main frame, set while it is created: the seven bars get their windows there, floating
    // and hidden at their position words. Null takes the bars' windows away.
    void SetMainFrame(CWnd* frame);
    // Palette bar 0 .. 6 (by bar id 16384 .. 16390); null outside.
    CPaletteBar* GetBar(int index) const;
    CPaletteBar* GetBarById(UINT barId) const { return GetBar(static_cast<int>(barId) - static_cast<int>(ID_PALETTE_FIRST)); }
    // Whether the bar has a window (only such bars are shown, hidden, floated or measured).
    bool BarHasWindow(int index) const;
    bool IsBarVisible(int index) const;
    // The bar's floating frame in screen coordinates (empty without a window).
    CRect GetBarFrameRect(int index) const;
    CWnd* GetMainFrame() const { return m_mainFrame; }

    // Palette position words. The defaults are RCDATA 299 moved by the work area's top-left
    // corner (each coordinate modulo 4096, the visible bit kept); once the bars have windows they
    // are laid side by side in columns from the work area's left edge instead, the shown palettes
    // first, so that none covers another. Loading takes them and then copies
    // the stored 28-byte value over them, as far as it reaches; saving writes the seven words.
    DWORD GetPositionWord(int palette) const
    {
        return palette >= 0 && palette < kPaletteCount ? m_positions[static_cast<size_t>(palette)] : 0;
    }
    void SetPositionWord(int palette, DWORD word)
    {
        if (palette >= 0 && palette < kPaletteCount) m_positions[static_cast<size_t>(palette)] = word;
    }
    void ComputeDefaultPositions();
    void LoadOrSavePositions(bool save);
    // The desktop work area (the display's unless one is set; tests set their own).
    CRect GetWorkArea() const;
    void SetWorkArea(std::optional<CRect> area) { m_workArea = area; }

    // The frame's palette commands. Showing a shown palette hides it; a palette opened takes the
    // place of the bar to recycle (with "Recycle" on) or cascades past the palettes at its corner.
    // Showing all or none forgets the bar to recycle.
    int ShowPalette(UINT barId, UINT tool);
    void ShowAllPalettes(bool show);
    // Closes the sub boxes popped out of the bars.
    void ClosePalettePopups();
    // Measures the bars into the words (when attached and not minimised), clears the attached
    // flag, hides every bar and closes their popups.
    void DetachPalettes();
    // Save: the bars' frames into the words (needs the attached flag). Restore: each bar floats at
    // its word, shown or hidden by its visible bit, then is held inside the work area. Nothing
    // while the main window is minimised.
    void SaveOrRestorePositions(bool save);

    // The palette bar a palette opened from a context menu takes the place of (16384..16390, or 0).
    UINT GetBarToRecycle() const { return m_barToRecycle; }
    void SetBarToRecycle(UINT barId) { m_barToRecycle = barId; }

    // Tool flags.
    static bool IsTool(UINT id) { return id >= ID_TOOL_FIRST && id <= ID_TOOL_LAST; }
    BYTE GetToolFlags(UINT id) const { return IsTool(id) ? m_flags[id - ID_TOOL_FIRST] : 0; }
    bool IsToolSelected(UINT id) const { return (GetToolFlags(id) & TOOL_SELECTED) != 0; }
    bool IsToolEnabled(UINT id) const { return (GetToolFlags(id) & TOOL_ENABLED) != 0; }
    bool IsToolExclusive(UINT id) const { return (GetToolFlags(id) & TOOL_EXCLUSIVE) != 0; }
    int GetToolPalette(UINT id) const { return GetToolFlags(id) & TOOL_PALETTE_MASK; }
    // Selected and enabled (the cluster tool counts as armed so).
    bool IsToolArmed(UINT id) const { return (GetToolFlags(id) & (TOOL_SELECTED | TOOL_ENABLED)) == (TOOL_SELECTED | TOOL_ENABLED); }

    // The first selected exclusive tool; 0 when none.
    UINT GetCurrentTool() const;
    // The first tool of first..last that is selected (exclusive or not); 0 when none.
    UINT FindSelectedTool(UINT first, UINT last) const;
    // 1 when id is a tool, which is then toggled with its dependants; else 0 after only refreshing
    // the cursor.
    int SelectTool(UINT id);
    // Toggles the tool: an exclusive one deselects the other exclusive tools (a dot keeps its
    // note or rest value and a note or rest value chosen again keeps its dot).
    void ToggleTool(UINT id);
    // Clears the selected bit of every exclusive tool, or of every tool.
    void ResetButtonFlags(bool all);
    // The number dialog of a tool that has just been chosen (multi-measure rest, custom time
    // signature, custom rhythmic group): filled from the custom values, stored back on OK only.
    // Nothing opens while the tools are being restored or when the tool is not selected now.
    void OpenCustomToolDialog(UINT id);
    // How the number dialogs are run (DoModal when none is set); tests answer them here.
    using DialogRunner = std::function<INT_PTR(CDialog&)>;
    void SetDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }

    // Tool mode.
    DWORD GetToolMode() const { return m_mode; }
    void SetToolMode(DWORD mask, DWORD bits) { m_mode = (m_mode & ~mask) | bits; }
    bool IsMode(DWORD bits) const { return (m_mode & bits) != 0; }

    // Remembered tools and mode.
    void SaveTools();
    void RestoreTools();
    UINT GetRememberedTool() const { return m_rememberedTool; }
    DWORD GetRememberedMode() const { return m_rememberedMode; }
    // A temporarily held mode ends when Shift is no longer down (the tools come back); true while
    // it is held; without one, whether Caps Lock is on.
    bool IsModeHeld();

    // The cursor for tool and mode (flag 0x4 when it is the fallback arrow), then the mouse
    // position is set again so that the window under it shows the cursor.
    void UpdateCursor(UINT tool, bool busy, bool busyVariant, bool handClosed);
    void RefreshCursor(bool busy = false, bool busyVariant = false, bool handClosed = false);
    // 0 for the standard arrow.
    UINT GetCursorId() const { return m_cursorId; }

    UINT GetLastNoteOrRestTool() const { return m_lastNoteOrRest; }
    WORD GetCustomValue(int index) const { return index >= 0 && index < kValueCount ? m_values[index] : 0; }
    void SetCustomValue(int index, WORD value)
    {
        if (index >= 0 && index < kValueCount) m_values[index] = value;
    }

    // Document state. SetTargetView stores the manager into the state attached before, attaches
    // the new one (null detaches) and, with "Activate Smart Palettes" on, applies it.
    void SetTargetView(CPaletteState* state);
    CPaletteState* GetTarget() const { return m_target; }
    // A state that goes away (its document closes) is no longer stored into.
    void ForgetTarget(const CPaletteState* state)
    {
        if (state && m_target == state) m_target = nullptr;
    }
    bool IsAttached() const { return m_attached; }
    // Stores the selection, the custom values and the mode into the state (only when attached).
    void StoreState(CPaletteState& state) const;
    // Takes selection, values and mode from a valid state; an invalid one changes no tool.
    void ApplyState(const CPaletteState& state);

    // What the score view's keys and mouse use.
    // (view input: end)

    // What the score view's commands use.
    // The toggling modes of the exclusive group (select, zoom, nudge). Switched on, the group bits
    // in force before are remembered and the mode alone is set; switched off, the remembered bits
    // come back (insert mode when they still hold the mode).
    void ToggleGroupMode(DWORD bit);
    DWORD GetToggleRememberedMode() const { return m_toggleRememberedMode; }
    // Swaps insert and delete mode when one of them is on; answers whether it did.
    bool SwapInsertDeleteMode();
    DWORD m_toggleRememberedMode = TOOLMODE_INSERT;
    // (view commands: end)

private:
    void CreateBars(CFrameWnd* frame);
    // Lays the bars side by side in columns inside the work area (nothing without windows).
    void LayOutDefaultPositions();
    void DropBars();
    CFrameWnd* DockSite() const;
    void FloatBar(int index, CPoint at);
    void ShowBar(int index, bool show);
    void CloseBar(int index);
    bool MainWindowMinimised() const;
    // Sets every bar button's check and enabling from the tool flags.
    void UpdateBarButtons();
    // Enables the beams and the grace note by the chosen note value.
    void UpdateDependentTools();
    void SetSelected(UINT id, bool on);

    std::array<BYTE, kToolCount> m_flags{};
    bool m_attached = false;
    CPaletteState* m_target = nullptr;
    DWORD m_mode = TOOLMODE_INSERT;
    UINT m_cursorId = 0;
    CWnd* m_mainFrame = nullptr;
    DWORD m_rememberedMode = TOOLMODE_INSERT;
    UINT m_rememberedTool = 0;
    UINT m_rememberedBeam = 0;
    UINT m_rememberedDot = 0;
    UINT m_lastNoteOrRest = ID_TOOL_NOTE_QUARTER;
    std::array<WORD, kValueCount> m_values{};
    DialogRunner m_runDialog;
    std::array<DWORD, kPaletteCount> m_positions{};
    std::optional<CRect> m_workArea;
    UINT m_barToRecycle = 0;
    std::array<std::unique_ptr<CPaletteBar>, kPaletteCount> m_bars;
};

// The application's palette manager, made on first use.
CPaletteManager& GetPaletteManager();

// Clears the selected bit of every exclusive tool, or of every tool with all.
inline void ResetPaletteButtonFlags(CPaletteManager& manager, bool all) { manager.ResetButtonFlags(all); }
