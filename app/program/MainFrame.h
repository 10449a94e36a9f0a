// The main window: an MDI frame kept inside the desktop work area beside the palettes' strip, with
// its rectangle stored when it closes and restored when it opens, and the receiving end of the
// single-instance hand-over (message 0x801). It owns the bars (three tool boxes, the mini console
// and the status bar), arranges them for the kind of the active view and remembers one
// arrangement per kind while it lives; it relays message boxes and dialogs for other code.
#pragma once

#include "app/program/StatusBar.h"
#include "platform/ui/Frame.h"
#include "ui/toolbox/MiniConsole.h"

#include <array>

class CKantorel4View;
class CKantorel4Doc;

constexpr UINT WM_OPEN_HANDED_OVER = 0x801;
constexpr UINT WM_RELAY_DIALOG = 0x802;
constexpr UINT WM_RELAY_STRING_BOX = 0x803;
constexpr UINT WM_RELAY_TEXT_BOX = 0x804;
// Problems of VST plug-ins are waiting to be shown (posted from wherever they were met).
constexpr UINT WM_VST_PROBLEMS = 0x806;
// Width of the strip left free for the palettes on the left of the work area: two columns of them.
constexpr int kPaletteStripWidth = 96;

// Bar ids.
constexpr UINT ID_BAR_MAIN = 500;
constexpr UINT ID_BAR_MINI_CONSOLE = 501;
constexpr UINT ID_BAR_MIDI = 503;
constexpr UINT ID_BAR_PRINT_PREVIEW = 507;
constexpr DWORD kToolBoxStyle = 0x2834;
// The profile name (a string id) of the bars' start-up snapshot.
constexpr UINT IDS_DEFAULT_TOOLBAR_PROFILE = 184;

// Layout kinds.
enum : int {
    LAYOUT_NONE = -1,
    LAYOUT_NO_VIEW = 0,
    LAYOUT_SCORE = 1,
    LAYOUT_MIDI = 2,
    LAYOUT_MIDI_32 = 3,
    LAYOUT_PRINT_PREVIEW = 4,
    LAYOUT_SCORE_MODE_2 = 5,
    LAYOUT_KINDS = 6,
};

// The MDI client window, subclassed: closing the last view returns the bars to kind 0.
class CMDIClientWnd : public CWnd {
public:
    LRESULT OnMDIDestroy(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CMainFrame : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame() = default;
    ~CMainFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // "Kantorel Player - <document>" while a document window is active.
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

    void SetLayout(int kind, bool force);
    void SaveLayout();
    void ApplyViewBarLayout(int viewKind, bool flag);
    // Back to the start-up snapshot, forgetting every remembered arrangement.
    void ResetBars();
    void ResetWindowAndPalettes();
    void SetVoiceButtonPictures(bool state);
    // Closing the last view: the bars return to kind 0 (the MDI client's destroy notice).
    void OnLastViewMaybeClosed();

    int GetCurrentLayout() const { return m_nCurrentLayout; }
    bool IsLayoutSaved(int kind) const { return kind >= 0 && kind < LAYOUT_KINDS && m_layouts[static_cast<size_t>(kind)].saved; }
    CKRToolBox& MainToolBox() { return m_wndMainToolBox; }
    CKRToolBox& MidiToolBox() { return m_wndMidiToolBox; }
    CKRToolBox& PrintPreviewToolBox() { return m_wndPrintPreviewToolBox; }
    CKRMiniConsole& MiniConsole() { return m_wndMiniConsole; }
    // Shows the active score document's playing and recording state on the mini console.
    void RefreshMiniConsole();
    CKRStatusBar& StatusBar() { return m_wndStatusBar; }
    // False in a print from the command line, whose frame is made without bars.
    bool HasBars() const { return m_wndMainToolBox.m_hWnd != nullptr; }
    CKRToolBoxBtn* VoiceButton() const { return m_pVoiceButton; }

    // The score view that is current (set by the document's opening, by score views and when a
    // score view's frame becomes active). A view that no open document lists any more is dropped
    // here, so a closed view is never handed out.
    CKantorel4View* GetCurrentScoreView();
    CKantorel4View* m_pCurrentView = nullptr;

protected:
    struct SavedLayout {
        bool saved = false;
        CDockState state;
    };
    // The default arrangement of a kind, then SaveLayout.
    void BuildDefaultLayout(int kind);
    bool CreateToolBox(CKRToolBox& box, UINT id, UINT caption, const UINT (*buttons)[5], size_t count);
    void ToggleBar(CControlBar& bar);
    void UpdateBarCheck(CCmdUI* pCmdUI, CControlBar& bar);
    // The active view's score document, or null.
    CKantorel4Doc* ActiveScoreDocument() const;

    int OnCreate(LPCREATESTRUCT lpcs);
    void OnClose();
    // Opens the files handed over by later starts, after raising the window.
    LRESULT OnOpenHandedOver(WPARAM wParam, LPARAM lParam);
    LRESULT OnRelayDialog(WPARAM wParam, LPARAM lParam);
    LRESULT OnRelayStringBox(WPARAM wParam, LPARAM lParam);
    LRESULT OnRelayTextBox(WPARAM wParam, LPARAM lParam);
    void OnUpdateDisabled(CCmdUI* pCmdUI);
    void OnTaskWindow();
    LRESULT OnRecoveryOffer(WPARAM wParam, LPARAM lParam);
    LRESULT OnVstProblems(WPARAM wParam, LPARAM lParam);
    // The score structure command: runs while its tools are registered, else disabled.
    void OnScoreStructure();
    void OnUpdateScoreStructure(CCmdUI* pCmdUI);
    // The mini console's transport on the active score document.
    void OnMiniConsoleCommand(UINT nID);
    void OnUpdateMiniConsoleCommand(CCmdUI* pCmdUI);
    void OnToggleMainToolBox() { ToggleBar(m_wndMainToolBox); }
    void OnToggleMiniConsole() { ToggleBar(m_wndMiniConsole); }
    void OnToggleMidiToolBox() { ToggleBar(m_wndMidiToolBox); }
    void OnTogglePrintPreviewToolBox() { ToggleBar(m_wndPrintPreviewToolBox); }
    void OnUpdateToggleMainToolBox(CCmdUI* pCmdUI) { UpdateBarCheck(pCmdUI, m_wndMainToolBox); }
    void OnUpdateToggleMiniConsole(CCmdUI* pCmdUI) { UpdateBarCheck(pCmdUI, m_wndMiniConsole); }
    void OnUpdateToggleMidiToolBox(CCmdUI* pCmdUI) { UpdateBarCheck(pCmdUI, m_wndMidiToolBox); }
    void OnUpdateTogglePrintPreviewToolBox(CCmdUI* pCmdUI);
    void OnResetToolsAndPalettes();
    void OnResetPalettes();
    void OnShowPalette(UINT id);
    void OnUpdateShowPalette(CCmdUI* pCmdUI);
    void OnShowAllPalettes();
    void OnHideAllPalettes();
    void OnMidiThru();
    // Brings the jukebox's floating window to the top, or runs the jukebox dialog and starts its list.
    void OnJukebox();
    void OnVirtualDrumKit();
    void OnInstrumentSettings();
    // Command 22433: the MIDI device dialog through the port manager.
    void OnMidiDevices();
    // Command 22444: stops playback and silences every output.
    void OnMidiPanic();
    // Command 99: the "Recycle" palettes setting.
    void OnRecyclePalettes();
    void OnUpdateRecyclePalettes(CCmdUI* pCmdUI);
    void OnUpdateMidiThru(CCmdUI* pCmdUI);
    void OnVstPlaybackSetup();
    void OnUpdateVstPlaybackSetup(CCmdUI* pCmdUI);
    void OnVstPluginEditor();
    void OnUpdateVstPluginEditor(CCmdUI* pCmdUI);
    void OnUpdateStatusPane(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

    CMDIClientWnd m_wndMDIClient;
    CKRToolBox m_wndMainToolBox;
    CKRToolBox m_wndPrintPreviewToolBox;
    CKRToolBoxBtn* m_pVoiceButton = nullptr;
    CKRMiniConsole m_wndMiniConsole;
    CKRToolBox m_wndMidiToolBox;
    CKRStatusBar m_wndStatusBar;
    int m_nCurrentLayout = LAYOUT_NONE;
    std::array<SavedLayout, LAYOUT_KINDS> m_layouts;
};

// Runs ApplyViewBarLayout on the current thread's main frame; nothing without one.
void SetFrameLayoutForView(int viewKind, bool flag);
// What a score view tells the main frame's bars, each nothing without a main frame: the voice
// button's pictures (coloured or black voices), the page mode the status bar shows as current, and
// which of its five mode panes are enabled.
void SetFrameVoicePictures(bool coloured);
void SetStatusPageMode(int pageMode);
void SetStatusModePanesEnabled(const std::array<bool, CKRStatusBar::kSlots>& enabled);
