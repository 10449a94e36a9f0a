/*
 * Runs the main MDI window: it builds the tool bars, keeps one bar arrangement for each layout
 * kind, and routes commands to the active score document, the palettes and MIDI playback. OnCreate
 * makes the bars and the first arrangement. After that an activated view reports its kind through
 * SetFrameLayoutForView, SetLayout saves the old arrangement and brings in the new one, and the
 * subclassed MDI client reports closed children so that the bars can fall back to the no-view
 * kind. The arrangement methods share m_nCurrentLayout and m_layouts, and m_nCurrentLayout must
 * name the kind on screen before anything is saved. Relay messages run modal boxes and leave their
 * results in the application object.
 */
#include "app/program/MainFrame.h"

#include "app/dialogs/TaskDlg.h"
#include "app/program/JukeboxDialogs.h"
#include "app/program/Kantorel4App.h"
#include "app/program/Kantorel4Doc.h"
#include "app/program/Views.h"
#include "app/settings/PropertyIds.h"
#include "app/shell/ScoreStructureCommand.h"
#include "app/shell/WindowRect.h"
#include "console/MidiConsole.h"
#include "console/mididlg/MidiDeviceDialog.h"
#include "console/mididlg/MidiVDrumKitDialog.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FrameIds.h"
#include "platform/ui/ShellHelpers.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPortManager.h"
#include "playback/PlaybackSettings.h"
#include "playback/vst/NativeSoundsPlayer.h"
#include "playback/vst/VstPluginGuard.h"
#include "res/strings/StringIds.h"
#include "ui/palettebar/PaletteManager.h"

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

namespace {

// Whether a score document is open (the palettes are placed only then).
bool AnyScoreDocumentOpen()
{
    // Every template's documents are searched, because documents of other types may be open too;
    // the cast passes over those.
    if (CDocManager* manager = AfxGetDocManager())
        for (const auto& t : manager->GetTemplates())
            for (CDocument* doc : t->GetDocuments())
                if (dynamic_cast<CKantorel4Doc*>(doc))
                    return true;
    return false;
}

constexpr UINT ID_TOGGLE_MAIN_TOOLBOX = 59392;
constexpr UINT ID_TOGGLE_MINI_CONSOLE = 32935;
constexpr UINT ID_TOGGLE_MIDI_TOOLBOX = 32929;
constexpr UINT ID_TOGGLE_PRINT_PREVIEW = 34108;
constexpr UINT ID_RESET_TOOLS = 32928;
constexpr UINT ID_RESET_PALETTES = 32877;
constexpr UINT ID_SHOW_ALL_PALETTES = 32897;
constexpr UINT ID_HIDE_ALL_PALETTES = 32898;
constexpr UINT ID_MIDI_THRU = 22452;
// CreateToolBox looks for this number in the main bar's table to remember the button whose
// pictures change, so it must stay equal to the 33189 row there.
constexpr UINT ID_VOICE_VISIBILITY = 33189;

// Buttons: command, then the normal, hover, disabled and pressed images; command 0 is a separator.
constexpr UINT kMainButtons[][5] = {
    {57601, 521, 523, 522, 520}, {57607, 533, 535, 534, 532}, {375, 561, 563, 562, 560},
    {33207, 609, 611, 610, 608}, {57651, 557, 559, 558, 556}, {32855, 625, 627, 626, 624},
    {33189, 645, 647, 646, 644}, {33174, 605, 607, 606, 604}, {32988, 589, 591, 590, 588},
    {32989, 581, 583, 582, 580}, {32807, 529, 531, 530, 528}, {32808, 517, 519, 518, 516},
    {0, 0, 0, 0, 0},             {32872, 617, 619, 618, 616}, {22411, 874, 877, 876, 875},
    {32809, 849, 851, 850, 848}};
// The two zero rows become separators, which split the six buttons into groups of four, one and
// one.
constexpr UINT kMidiButtons[][5] = {
    {33134, 686, 688, 687, 685}, {33133, 694, 696, 695, 693}, {33131, 698, 700, 699, 697},
    {33132, 690, 692, 691, 689}, {0, 0, 0, 0, 0},             {32924, 714, 716, 715, 713},
    {0, 0, 0, 0, 0},             {22464, 853, 855, 854, 852}};
// Commands 57607, 33207 and 375 are on the main bar as well, but with other images: these pictures
// go with the wider cells that CreateToolBox sets for this bar.
constexpr UINT kPrintPreviewButtons[][5] = {
    {57607, 818, 820, 819, 817}, {33207, 822, 824, 823, 821}, {375, 826, 828, 827, 825},
    {32818, 830, 832, 831, 829}, {33199, 834, 846, 835, 833}};

// The default arrangement of each kind: main, MIDI, mini console, its controls, print preview.
struct DefaultLayout {
    // The flag miniEnabled is apart from mini because showing the console and enabling its
    // controls are two separate calls.
    bool main, midi, mini, miniEnabled, preview;
};
// The layout kind is the index, so a new kind needs its row at the same position. A row left out
// would be filled with false and hide all the bars except the status bar. The row with preview set
// is also the one that hides the main bar.
constexpr DefaultLayout kDefaults[LAYOUT_KINDS] = {
    {true, false, false, false, false}, {true, false, true, true, false}, {true, true, true, true, false},
    {true, false, false, false, false}, {false, false, false, false, true}, {true, false, true, true, false}};

CString StringOf(UINT id)
{
    CString name;
    AfxLoadString(id, name);
    return name;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMDIClientWnd, CWnd)
    ON_MESSAGE(WM_MDIDESTROY, OnMDIDestroy)
END_MESSAGE_MAP()

LRESULT CMDIClientWnd::OnMDIDestroy(WPARAM wParam, LPARAM)
{
    // The window is tested again after hiding, since hiding sends messages whose handlers could
    // already have destroyed it.
    auto child = reinterpret_cast<HWND>(wParam);
    if (::IsWindow(child))
        ::ShowWindow(child, SW_HIDE);
    // What the client does with the notice: the child goes.
    if (::IsWindow(child))
        ::DestroyWindow(child);
    // Told after the child is destroyed, so its views no longer count when the frame looks for
    // remaining ones.
    if (auto* frame = dynamic_cast<CMainFrame*>(GetParent()))
        frame->OnLastViewMaybeClosed();
    // The default handling is not called: the child has been destroyed here already, and its
    // handle is no longer valid.
    return 0;
}

// MFC takes the first entry that matches and turns to the base class's map only when none does.
// The range entries give one handler a whole run of commands, and the handler tells them apart by
// the command number.
BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_MESSAGE(WM_OPEN_HANDED_OVER, OnOpenHandedOver)
    ON_MESSAGE(WM_RELAY_DIALOG, OnRelayDialog)
    ON_MESSAGE(WM_RELAY_STRING_BOX, OnRelayStringBox)
    ON_MESSAGE(WM_RELAY_TEXT_BOX, OnRelayTextBox)
    ON_MESSAGE(WM_RECOVERY_OFFER, OnRecoveryOffer)
    ON_MESSAGE(WM_VST_PROBLEMS, OnVstProblems)
    ON_COMMAND(ID_TASK_WINDOW, OnTaskWindow)
    ON_COMMAND(ID_SCORE_STRUCTURE, OnScoreStructure)
    ON_UPDATE_COMMAND_UI(ID_SCORE_STRUCTURE, OnUpdateScoreStructure)
    // Bars and their arrangement.
    ON_COMMAND_RANGE(ID_MINI_TO_BEGINNING, ID_MINI_RECORD, OnMiniConsoleCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_MINI_TO_BEGINNING, ID_MINI_RECORD, OnUpdateMiniConsoleCommand)
    ON_COMMAND(ID_TOGGLE_MAIN_TOOLBOX, OnToggleMainToolBox)
    ON_COMMAND(ID_TOGGLE_MINI_CONSOLE, OnToggleMiniConsole)
    ON_COMMAND(ID_TOGGLE_MIDI_TOOLBOX, OnToggleMidiToolBox)
    ON_COMMAND(ID_TOGGLE_PRINT_PREVIEW, OnTogglePrintPreviewToolBox)
    ON_UPDATE_COMMAND_UI(ID_TOGGLE_MAIN_TOOLBOX, OnUpdateToggleMainToolBox)
    ON_UPDATE_COMMAND_UI(ID_TOGGLE_MINI_CONSOLE, OnUpdateToggleMiniConsole)
    ON_UPDATE_COMMAND_UI(ID_TOGGLE_MIDI_TOOLBOX, OnUpdateToggleMidiToolBox)
    ON_UPDATE_COMMAND_UI(ID_TOGGLE_PRINT_PREVIEW, OnUpdateTogglePrintPreviewToolBox)
    ON_COMMAND(ID_RESET_TOOLS, OnResetToolsAndPalettes)
    ON_COMMAND(ID_RESET_PALETTES, OnResetPalettes)
    ON_COMMAND_RANGE(ID_PALETTE_FIRST, ID_PALETTE_LAST, OnShowPalette)
    ON_COMMAND(ID_SHOW_ALL_PALETTES, OnShowAllPalettes)
    ON_COMMAND(ID_HIDE_ALL_PALETTES, OnHideAllPalettes)
    ON_COMMAND(ID_MIDI_THRU, OnMidiThru)
    ON_UPDATE_COMMAND_UI(ID_MIDI_THRU, OnUpdateMidiThru)
    ON_COMMAND(ID_JUKEBOX_COMMAND, OnJukebox)
    ON_UPDATE_COMMAND_UI_RANGE(ID_PALETTE_FIRST, ID_PALETTE_LAST, OnUpdateShowPalette)
    ON_COMMAND(ID_PALETTE_RECYCLE, OnRecyclePalettes)
    ON_UPDATE_COMMAND_UI(ID_PALETTE_RECYCLE, OnUpdateRecyclePalettes)
    ON_COMMAND(ID_MIDI_DEVICES, OnMidiDevices)
    ON_COMMAND(ID_MIDI_PANIC, OnMidiPanic)
    ON_COMMAND(ID_VST_PLAYBACK_SETUP, OnVstPlaybackSetup)
    ON_UPDATE_COMMAND_UI(ID_VST_PLAYBACK_SETUP, OnUpdateVstPlaybackSetup)
    ON_COMMAND(ID_VST_PLUGIN_EDITOR, OnVstPluginEditor)
    ON_UPDATE_COMMAND_UI(ID_VST_PLUGIN_EDITOR, OnUpdateVstPluginEditor)
    ON_COMMAND(22468, OnInstrumentSettings)
    ON_COMMAND(22475, OnVirtualDrumKit)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_PART, OnUpdateStatusPane)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_PAGE, OnUpdateStatusPane)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_POSITION, OnUpdateStatusPane)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_PAGE_SIZE, OnUpdateStatusPane)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_ZOOM, OnUpdateStatusPane)
END_MESSAGE_MAP()

CMainFrame::~CMainFrame()
{
    // The palette manager outlives the frame, so its pointer must not be left naming a destroyed
    // window. The test leaves the pointer alone when it names another frame or when this one was
    // never registered, as in a print from the command line.
    if (GetPaletteManager().GetMainFrame() == this)
        GetPaletteManager().SetMainFrame(nullptr);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    // The frame fills the work area except for a strip at the left. With a work area from 0 to
    // 1920 and a strip of 100, say, x becomes 100 and the width 1820, so the right edge stays at
    // 1920. If the work area can't be had, the proposed size stands.
    CRect work;
    if (GetWorkArea(work)) {
        cs.x = work.left + kPaletteStripWidth;
        cs.y = work.top;
        cs.cx = work.right - (work.left + kPaletteStripWidth);
        cs.cy = work.bottom - work.top;
    }
    // Another running instance is found before the frame exists (the application's start-up), so
    // the frame is always made here.
    return CMDIFrameWnd::PreCreateWindow(cs);
}

void CMainFrame::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    // The document's title follows the frame's own, as in "Frame - Song"; with no active child, or
    // when the caller asks for none, the frame's title stands alone.
    CString title = m_strTitle;
    CMDIChildWnd* child = MDIGetActive();
    CDocument* doc = child ? child->GetActiveDocument() : nullptr;
    if (bAddToTitle && doc)
        title += " - " + doc->GetTitle();
    // The text is compared first, so that an unchanged title does not make the caption redraw.
    CString current;
    GetWindowText(current);
    if (current != title)
        SetWindowText(title);
}

// Makes one docked bar from a button table. A false result makes OnCreate return -1, and with that
// the creation of the whole frame fails. The frame's own EnableDocking must have been called
// before, as it makes the dock bars that DockControlBar needs.
bool CMainFrame::CreateToolBox(CKRToolBox& box, UINT id, UINT caption, const UINT (*buttons)[5], size_t count)
{
    if (!box.Create(this, kToolBoxStyle, id))
        return false;
    box.SetWindowText(StringOf(caption));
    // The cell size is set before the buttons are added; the other bars keep the size the class
    // gives them.
    if (id == ID_BAR_PRINT_PREVIEW) {
        box.m_nCellWidth = 67;
        box.m_nCellHeight = 21;
    }
    for (size_t i = 0; i < count; ++i) {
        // For the row {57601, 521, 523, 522, 520} the button sends command 57601 and gets 521 as
        // normal, 523 as hover, 522 as disabled and 520 as pressed image.
        const UINT* b = buttons[i];
        if (b[0] == 0) {
            box.AddSeparator();
            continue;
        }
        CKRToolBoxBtn* button = box.AddButton(static_cast<int>(b[0]), b[1], b[2], b[3], b[4]);
        // The voice button is kept for SetVoiceButtonPictures, which swaps its images later. The
        // bar is tested too, so that the same command on another bar would not replace the
        // pointer.
        if (id == ID_BAR_MAIN && b[0] == ID_VOICE_VISIBILITY)
            m_pVoiceButton = button;
    }
    box.EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&box, AFX_IDW_DOCKBAR_TOP);
    return true;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CMDIFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    // The base class has just created the client window, so it can be subclassed from here on.
    // Without this step WM_MDIDESTROY would not reach OnMDIDestroy, and the bars would not change
    // when the last view closes.
    if (!m_wndMDIClient.SubclassWindow(m_hWndMDIClient))
        return -1;
    // A print from the command line shows no window: the frame holds its document's frame and no
    // palettes, bars or stored places.
    if (CKantorel4App* app = GetKantorelApp(); app && app->IsPrintForm()) {
        // Bars are not made on this path, which is why the methods that arrange them ask HasBars
        // first and the status bar functions test its window handle.
        m_nCurrentLayout = LAYOUT_NO_VIEW;
        return 0;
    }
    // The manager learns of the frame before the stored palette positions are loaded: false loads
    // them here, and true stores them in OnClose.
    GetPaletteManager().SetMainFrame(this);
    GetPaletteManager().LoadOrSavePositions(false);
    RestoreWindowRect(IDS_PROFILE_WINDOW_RECT, this);
    EnableDocking(CBRS_ALIGN_ANY);
    if (!CreateToolBox(m_wndMainToolBox, ID_BAR_MAIN, IDS_BAR_MAIN, kMainButtons, std::size(kMainButtons)))
        return -1;
    if (!m_wndMiniConsole.Create(this, kToolBoxStyle, ID_BAR_MINI_CONSOLE))
        return -1;
    m_wndMiniConsole.EnableDocking(CBRS_ALIGN_ANY);
    m_wndMiniConsole.SetWindowText(StringOf(IDS_BAR_MINI_CONSOLE));
    m_wndMiniConsole.EnableControls(false);
    // Tempo slider messages go straight to the playback engine through this function; it captures
    // nothing, so it does not depend on the frame's lifetime.
    if (CKRTempoToolBoxSlider* slider = m_wndMiniConsole.GetSlider())
        slider->SetEngineSink([](DWORD word, int param) { EngineMidiMessage(word, param); });
    DockControlBar(&m_wndMiniConsole, AFX_IDW_DOCKBAR_TOP);
    RecalcLayout(FALSE);
    if (!CreateToolBox(m_wndMidiToolBox, ID_BAR_MIDI, IDS_BAR_MIDI, kMidiButtons, std::size(kMidiButtons)))
        return -1;
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
        !m_wndStatusBar.SetIndicators(CKRStatusBar::kIndicators, static_cast<int>(std::size(CKRStatusBar::kIndicators))))
        return -1;
    m_wndStatusBar.Setup();
    if (!CreateToolBox(m_wndPrintPreviewToolBox, ID_BAR_PRINT_PREVIEW, IDS_BAR_PRINT_PREVIEW, kPrintPreviewButtons,
                       std::size(kPrintPreviewButtons)))
        return -1;
    // The freshly made bars are what ResetBars returns to.
    SaveBarStateById(IDS_DEFAULT_TOOLBAR_PROFILE, this);
    // With no kind current, the SetLayout call at the end of ResetBars gets the same value back
    // and returns at once. ResetBars then does no more than load the state just stored and clear
    // the saved records.
    m_nCurrentLayout = LAYOUT_NONE;
    ResetBars();
    SaveLayout();
    // Set before the arrangement is built, because BuildDefaultLayout ends by saving the result
    // under the current kind.
    m_nCurrentLayout = LAYOUT_NO_VIEW;
    BuildDefaultLayout(LAYOUT_NO_VIEW);
    m_wndMiniConsole.EnableControls(false);
    RefreshMiniConsole();
    return 0;
}

void CMainFrame::OnClose()
{
    // All saving comes before the base class call, which may destroy the window and its bars.
    SaveLayout();
    SaveWindowRect(IDS_PROFILE_WINDOW_RECT, this);
    // The palettes' places count while a score is open; then they are kept for the next start.
    if (AnyScoreDocumentOpen())
        GetPaletteManager().SaveOrRestorePositions(true);
    // This follows the step above, so that positions taken from the open palettes are among those
    // stored.
    GetPaletteManager().LoadOrSavePositions(true);
    CMDIFrameWnd::OnClose();
}

// ---- arrangements ----

void CMainFrame::SaveLayout()
{
    // A current kind outside the table has no record to write to, so there is nothing to save.
    if (m_nCurrentLayout < 0 || m_nCurrentLayout >= LAYOUT_KINDS)
        return;
    // The record is overwritten each time a kind is left, so the user's own moves of the bars come
    // back when that kind returns.
    SavedLayout& record = m_layouts[static_cast<size_t>(m_nCurrentLayout)];
    record.saved = true;
    GetDockState(record.state);
}

// Arranges the bars by the kind's row in kDefaults and saves the outcome. The kind is used as an
// index without a check, and the final SaveLayout writes to the current kind's record, so callers
// must pass a valid kind and make it current first.
void CMainFrame::BuildDefaultLayout(int kind)
{
    if (!HasBars())
        return;
    const DefaultLayout& d = kDefaults[kind];
    ShowControlBar(&m_wndMainToolBox, TRUE);
    ShowControlBar(&m_wndMainToolBox, d.main);
    // The layout is recalculated before a bar's rectangle is read; otherwise the next bar would be
    // placed by an outdated position.
    RecalcLayout();
    CRect rect;
    if (d.midi) {
        m_wndMainToolBox.GetWindowRect(&rect);
        // DockControlBar places a bar by the rectangle given. One shifted a pixel to the right of
        // the main bar's lies in the same row but further along, so the bar is docked after it: a
        // main bar at 0 to 400 gives 1 to 401.
        rect.OffsetRect(1, 0);
        DockControlBar(&m_wndMidiToolBox, AFX_IDW_DOCKBAR_TOP, &rect);
    }
    ShowControlBar(&m_wndMidiToolBox, d.midi);
    RecalcLayout();
    (d.midi ? static_cast<CWnd&>(m_wndMidiToolBox) : static_cast<CWnd&>(m_wndMainToolBox)).GetWindowRect(&rect);
    // The console goes after the last bar shown before it. With the MIDI bar on, the order is
    // main, MIDI, console; with it off, the console comes right after the main bar.
    rect.OffsetRect(1, 0);
    DockControlBar(&m_wndMiniConsole, AFX_IDW_DOCKBAR_TOP, &rect);
    ShowControlBar(&m_wndMiniConsole, d.mini);
    m_wndMiniConsole.EnableControls(d.miniEnabled);
    ShowControlBar(&m_wndStatusBar, TRUE);
    ShowControlBar(&m_wndPrintPreviewToolBox, d.preview);
    RecalcLayout();
    SaveLayout();
}

// Moves from one arrangement to another: the old one is saved, then the new kind's record is
// restored, or its default built if it has none. An invalid kind still saves the old arrangement
// but changes nothing else.
void CMainFrame::SetLayout(int kind, bool force)
{
    if (kind == m_nCurrentLayout || !HasBars())
        return;
    // While print preview is on, a score view that becomes active must not take its bars away; to
    // go from preview to either score kind, the caller has to pass force.
    if (!force && m_nCurrentLayout == LAYOUT_PRINT_PREVIEW && (kind == LAYOUT_SCORE || kind == LAYOUT_SCORE_MODE_2))
        return;
    SaveLayout();
    if (kind < 0 || kind >= LAYOUT_KINDS)
        return;
    // The old kind is remembered because coming from LAYOUT_NONE means a reset: the default is
    // then built even if a record exists.
    const int old = m_nCurrentLayout;
    m_nCurrentLayout = kind;
    if (m_layouts[static_cast<size_t>(kind)].saved && old != LAYOUT_NONE) {
        SetDockState(m_layouts[static_cast<size_t>(kind)].state);
        return;
    }
    BuildDefaultLayout(kind);
}

// Returns the remembered score view if it still belongs to an open document, otherwise null. A
// pointer that is no longer found is cleared, so later calls return at once without searching.
CKantorel4View* CMainFrame::GetCurrentScoreView()
{
    if (!m_pCurrentView)
        return nullptr;
    // Compared by address only: the pointer may name a view that is gone.
    if (CDocManager* manager = AfxGetDocManager())
        for (const auto& t : manager->GetTemplates())
            for (CDocument* doc : t->GetDocuments())
                for (CView* view : doc->GetViews())
                    if (dynamic_cast<CKantorel4View*>(view) == m_pCurrentView)
                        return m_pCurrentView;
    m_pCurrentView = nullptr;
    return nullptr;
}

// Tracks the current score view, then chooses the bars for the kind of view: 1 is a score, with
// the flag selecting its second mode, and 30 and 32 have kinds of their own. For other values the
// layout stays at -1: the bars remain as they are and the console's controls go off. The tracking
// comes before the HasBars test, so it works in a frame without bars as well.
void CMainFrame::ApplyViewBarLayout(int viewKind, bool flag)
{
    // A score view becoming active is the current score view from now on.
    if (viewKind == 1)
        if (CFrameWnd* active = GetActiveFrame(); active && active != this)
            if (auto* view = dynamic_cast<CKantorel4View*>(active->GetActiveView()))
                m_pCurrentView = view;
    // Another kind of view detaches the palettes from the score views.
    if (viewKind != 1)
        GetPaletteManager().SetTargetView(nullptr);
    int layout = -1;
    if (viewKind == 1)
        layout = flag ? LAYOUT_SCORE_MODE_2 : LAYOUT_SCORE;
    else if (viewKind == 30)
        layout = LAYOUT_MIDI;
    else if (viewKind == 32)
        layout = LAYOUT_MIDI_32;
    if (!HasBars())
        return;
    bool enable = false;
    if (layout >= 0) {
        SetLayout(layout, false);
        enable = layout == LAYOUT_SCORE || layout == LAYOUT_MIDI || layout == LAYOUT_SCORE_MODE_2;
    }
    m_wndMiniConsole.EnableControls(enable);
    RefreshMiniConsole();
}

// Goes to the no-view arrangement once no document has a view with a live window; a single
// remaining one ends the search and leaves everything as it is.
void CMainFrame::OnLastViewMaybeClosed()
{
    if (CDocManager* manager = AfxGetDocManager())
        for (const auto& t : manager->GetTemplates())
            for (CDocument* doc : t->GetDocuments())
                for (CView* view : doc->GetViews())
                    if (view->m_hWnd && ::IsWindow(view->m_hWnd))  // a view whose window went does not count
                        return;
    // No score view is left to be active: the page-mode panes go off (a view that is destroyed
    // without being deactivated does not say so).
    if (m_wndStatusBar.m_hWnd)
        m_wndStatusBar.SetModePanesEnabled({false, false, false, false, false});
    if (m_nCurrentLayout == LAYOUT_NO_VIEW || !HasBars())
        return;
    // The outgoing arrangement is saved while its kind is still current, so it returns when a view
    // of that kind is next opened.
    SaveLayout();
    const int old = m_nCurrentLayout;
    m_nCurrentLayout = LAYOUT_NO_VIEW;
    if (m_layouts[LAYOUT_NO_VIEW].saved && old != LAYOUT_NONE)
        SetDockState(m_layouts[LAYOUT_NO_VIEW].state);
    else
        BuildDefaultLayout(LAYOUT_NO_VIEW);
    // The saved record of kind 0 leaves the console's controls as they were: kind 0 has them off.
    m_wndMiniConsole.EnableControls(false);
}

// Returns all kinds to their defaults: the bar state stored by OnCreate is loaded, the records are
// forgotten and the current kind is built anew. The others are rebuilt when they are next entered.
void CMainFrame::ResetBars()
{
    if (!HasBars())
        return;
    LoadBarStateById(IDS_DEFAULT_TOOLBAR_PROFILE, this);
    for (SavedLayout& record : m_layouts) record.saved = false;
    const int old = m_nCurrentLayout;
    // Without this, SetLayout would see the kind it already has and return without building
    // anything. It also keeps the print preview rule in SetLayout from applying.
    m_nCurrentLayout = LAYOUT_NONE;
    SetLayout(old, false);
}

void CMainFrame::ResetWindowAndPalettes()
{
    // The window leaves its maximised or minimised state first, so that the move acts on a normal
    // window. The rectangle is the one PreCreateWindow uses.
    if (IsZoomed() || IsIconic())
        ShowWindow(SW_RESTORE);
    CRect work;
    if (GetWorkArea(work))
        MoveWindow(work.left + kPaletteStripWidth, work.top, work.right - (work.left + kPaletteStripWidth),
                   work.bottom - work.top, TRUE);
    // With a score open, the palettes go back to their default places.
    if (AnyScoreDocumentOpen()) {
        // The defaults are computed before the restore with false, which then puts the palettes at
        // the new places.
        GetPaletteManager().ComputeDefaultPositions();
        GetPaletteManager().ClosePalettePopups();
        GetPaletteManager().SaveOrRestorePositions(false);
    }
}

void CMainFrame::SetVoiceButtonPictures(bool state)
{
    if (!m_pVoiceButton)
        return;
    // These are the four images the button starts with in kMainButtons; false selects the other
    // set, 648 to 651.
    if (state)
        m_pVoiceButton->SetBitmaps(645, 647, 646, 644);
    else
        m_pVoiceButton->SetBitmaps(649, 651, 650, 648);
}

// Lets views reach the frame without holding a pointer to it. When the main window is missing or
// of another class, the cast gives null and the call does nothing.
void SetFrameLayoutForView(int viewKind, bool flag)
{
    if (auto* frame = dynamic_cast<CMainFrame*>(GetMainWindow()))
        frame->ApplyViewBarLayout(viewKind, flag);
}

void SetFrameVoicePictures(bool coloured)
{
    if (auto* frame = dynamic_cast<CMainFrame*>(GetMainWindow()))
        frame->SetVoiceButtonPictures(coloured);
}

void SetStatusPageMode(int pageMode)
{
    auto* frame = dynamic_cast<CMainFrame*>(GetMainWindow());
    if (!frame || !frame->StatusBar().m_hWnd)
        return;
    // The mode is set first, since the panes are then redrawn from it.
    frame->StatusBar().SetCurrentMode(pageMode);
    frame->StatusBar().UpdateModePanes();
}

void SetStatusModePanesEnabled(const std::array<bool, CKRStatusBar::kSlots>& enabled)
{
    auto* frame = dynamic_cast<CMainFrame*>(GetMainWindow());
    if (frame && frame->StatusBar().m_hWnd)
        frame->StatusBar().SetModePanesEnabled(enabled);
}

// ---- commands ----

void CMainFrame::ToggleBar(CControlBar& bar)
{
    if (bar.m_hWnd)
        ShowControlBar(&bar, !bar.IsVisible(), FALSE);
}

void CMainFrame::UpdateBarCheck(CCmdUI* pCmdUI, CControlBar& bar) { pCmdUI->SetCheck(bar.IsVisible() ? 1 : 0); }

void CMainFrame::OnUpdateTogglePrintPreviewToolBox(CCmdUI* pCmdUI)
{
    UpdateBarCheck(pCmdUI, m_wndPrintPreviewToolBox);
    // The bar can be switched by hand only while the print preview arrangement is current.
    pCmdUI->Enable(m_nCurrentLayout == LAYOUT_PRINT_PREVIEW);
}

void CMainFrame::OnShowPalette(UINT id) { GetPaletteManager().ShowPalette(id, 0); }
void CMainFrame::OnUpdateShowPalette(CCmdUI* pCmdUI)
{
    // Checked while the palette shows; a palette without a window cannot be shown.
    const int index = static_cast<int>(pCmdUI->m_nID - ID_PALETTE_FIRST);
    // The manager's queries take a position counted from 0, so the command ID_PALETTE_FIRST + 2
    // asks about 2, while OnShowPalette passes the command number itself.
    pCmdUI->Enable(GetPaletteManager().BarHasWindow(index));
    pCmdUI->SetCheck(GetPaletteManager().IsBarVisible(index) ? 1 : 0);
}
void CMainFrame::OnShowAllPalettes() { GetPaletteManager().ShowAllPalettes(true); }
void CMainFrame::OnHideAllPalettes() { GetPaletteManager().ShowAllPalettes(false); }

void CMainFrame::OnRecyclePalettes()
{
    GetPaletteManager().SetBarToRecycle(0);
    if (CKantorel4App* app = GetKantorelApp())
        app->SetBool(PROP_PALETTE_RECYCLE, !app->GetBool(PROP_PALETTE_RECYCLE));
}

void CMainFrame::OnUpdateRecyclePalettes(CCmdUI* pCmdUI)
{
    CKantorel4App* app = GetKantorelApp();
    pCmdUI->Enable(app != nullptr);
    pCmdUI->SetCheck(app && app->GetBool(PROP_PALETTE_RECYCLE) ? 1 : 0);
}

void CMainFrame::OnResetPalettes()
{
    GetPaletteManager().SetBarToRecycle(0);
    ResetWindowAndPalettes();
}

void CMainFrame::OnResetToolsAndPalettes()
{
    ResetWindowAndPalettes();
    ResetBars();
}

void CMainFrame::OnJukebox()
{
    // An open floating jukebox is brought to the front and the dialog is skipped. Asking with
    // false finds one that exists; after OK, true asks for one to be made.
    if (CJukeboxFloating* floating = GetJukeboxFloating(false, nullptr)) {
        floating->BringWindowToTop();
        return;
    }
    CJukeboxDialog dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    if (CJukeboxFloating* floating = GetJukeboxFloating(true, this))
        floating->ShowWindow(SW_SHOW);
}

namespace {

// The device command's program side: the dialog over the main window, the scores' times and the
// console of the active document.
class CMainFrameDeviceHost : public IMidiDeviceDialogHost {
public:
    // The frame is held by reference, so the host must not outlive it; OnMidiDevices keeps it on
    // the stack for the length of the dialog call.
    explicit CMainFrameDeviceHost(CMainFrame& frame) : m_frame(frame) {}
    bool RunDeviceDialog(SMidiDeviceChoice& choice) override { return RunMidiDeviceDialog(choice, &m_frame); }
    void RecalcAllScoreTimes() override
    {
        if (CKantorel4App* app = GetKantorelApp()) app->RecalcAllScoreTimes();
    }
    bool IsConsoleOpen() override { return CMidiConsole::GetCurrent() != nullptr; }
    void ReopenConsole() override
    {
        // The active view is looked up after the console is closed. If it does not belong to a
        // score document, the console stays closed.
        CloseMidiConsole();
        CFrameWnd* active = m_frame.GetActiveFrame();
        CView* view = active ? active->GetActiveView() : nullptr;
        if (auto* doc = view ? dynamic_cast<CKantorel4Doc*>(view->GetDocument()) : nullptr) doc->OnShowConsole();
    }

private:
    CMainFrame& m_frame;
};

}  // namespace

void CMainFrame::OnMidiDevices()
{
    CMidiPlayback* playback = GetMidiPlayback(true);
    if (!playback)
        return;
    // Playback stops before the dialog opens, so that the devices are not changed while notes are
    // being sent to them.
    playback->Stop();
    CMainFrameDeviceHost host(*this);
    // A false result ends the command here, and the documents do not send their instruments again.
    if (!GetMidiPortManager().ShowDeviceDialog(host))
        return;
    // Every document sends its instruments again on the new devices; the console shows the change.
    if (CKantorel4App* app = GetKantorelApp())
        app->RefreshAllMidiPorts();
}

void CMainFrame::OnMidiPanic()
{
    CMidiPlayback* playback = GetMidiPlayback(true);
    if (!playback)
        return;
    // Stopping comes first: notes still being played could otherwise start again after the
    // notes-off messages.
    playback->Stop();
    SendAllNotesOff();
}

void CMainFrame::OnVirtualDrumKit()
{
    CMidiVDrumKitDialog dialog(this);
    dialog.DoModal();
}

void CMainFrame::OnInstrumentSettings() { GetMidiPortManager().ShowInstrumentSettings(this); }

void CMainFrame::OnMidiThru()
{
    CKantorel4App* app = GetKantorelApp();
    if (!app)
        return;
    const bool on = !GetMidiThru();
    // The setting changes even when there is no playback object; starting or stopping the thru
    // itself is then left out.
    SetMidiThru(on);
    if (!GetMidiPlayback(true))
        return;
    if (on)
        StartMidiThru();
    else
        StopMidiThru();
}

void CMainFrame::OnUpdateMidiThru(CCmdUI* pCmdUI)
{
    CKantorel4App* app = GetKantorelApp();
    pCmdUI->Enable(app != nullptr);
    pCmdUI->SetCheck(app && GetMidiThru() ? 1 : 0);
}

void CMainFrame::OnVstPlaybackSetup()
{
    CKantorel4App* app = GetKantorelApp();
    CNativePlaybackSetupDialog dialog(nullptr);
    dialog.m_bVelocityAsModulation = app && app->GetHiddenBool(PROP_VELOCITY_AS_MODULATION) ? 1 : 0;
    dialog.DoModal();
    if (!app)
        return;
    // Stored before the recalculation, so that the scores' times are worked out with the new value
    // in place.
    app->SetHiddenBool(PROP_VELOCITY_AS_MODULATION, dialog.m_bVelocityAsModulation == 1);
    app->RecalcAllScoreTimes();
}

void CMainFrame::OnUpdateVstPlaybackSetup(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }

void CMainFrame::OnVstPluginEditor()
{
    CNativeSoundsPlayer* player = CNativeSoundsPlayer::GetPlayer();
    if (!player)
        return;
    // Commands and checks here deal with plug-in 0 alone; the same command shows its editor or
    // hides it.
    if (player->IsEditorVisible(0))
        player->HideEditor(0);
    else
        player->ShowEditor(0);
}

void CMainFrame::OnUpdateVstPluginEditor(CCmdUI* pCmdUI)
{
    CNativeSoundsPlayer* player = CNativeSoundsPlayer::GetPlayer();
    pCmdUI->Enable(player != nullptr);
    pCmdUI->SetCheck(player && player->IsEditorVisible(0) ? 1 : 0);
}

// No installer ships with this program: nothing is started and the chosen printer stays.

void CMainFrame::OnUpdateStatusPane(CCmdUI* pCmdUI)
{
    CKantorel4App* app = GetKantorelApp();
    // The mask is a set of bits for view kinds. The default 63 is binary 111111 and accepts all
    // six; 31 is 011111 and leaves out 32; 33 is 100001 and accepts just 1 and 32. A pane is
    // enabled when the active view gives a nonzero result for its mask.
    int mask = 63;
    if (pCmdUI->m_nID == ID_INDICATOR_PART)
        mask = 31;
    else if (pCmdUI->m_nID == ID_INDICATOR_PAGE_SIZE)
        mask = 33;
    pCmdUI->Enable(app && app->GetActiveViewKind(mask) != 0);
}

void CMainFrame::OnUpdateDisabled(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }

// Gives null at any missing link: no application, no active view, or a view whose document is not
// a score. The console commands rely on that to do nothing.
CKantorel4Doc* CMainFrame::ActiveScoreDocument() const
{
    CKantorel4App* app = GetKantorelApp();
    CView* view = app ? app->GetActiveView() : nullptr;
    return view ? dynamic_cast<CKantorel4Doc*>(view->GetDocument()) : nullptr;
}

void CMainFrame::RefreshMiniConsole()
{
    if (!m_wndMiniConsole.m_hWnd)
        return;
    // Without a score document that has MIDI the console is not updated and goes on showing its
    // last state.
    CKantorel4Doc* doc = ActiveScoreDocument();
    if (!doc || !doc->HasMidi())
        return;
    // The console gets a copy of the song's state rather than the document, so this must run again
    // whenever playing or recording changes.
    CMiniConsoleSong song;
    song.hasMidi = true;
    CMidi* midi = doc->GetMidi();
    if (CKantorel4App* app = GetKantorelApp(); app && midi) {
        song.playing = midi->IsPlaying();
        song.recording = midi->IsRecording();
    }
    song.recordingView = midi && midi->HasRecordingView();
    m_wndMiniConsole.OnDocumentUpdate(song, kMiniConsoleHint);
}

void CMainFrame::OnMiniConsoleCommand(UINT nID)
{
    CKantorel4Doc* doc = ActiveScoreDocument();
    if (!doc)
        return;
    // The command range is wider than a fixed list, so a number between the two ends without a
    // case here is ignored.
    switch (nID) {
    case ID_MINI_TO_BEGINNING: doc->OnRewind(); break;
    case ID_MINI_STOP: doc->OnStop(); break;
    case ID_MINI_PLAY_PAUSE: doc->OnPlayPause(); break;
    case ID_MINI_RECORD: doc->OnRecord(); break;
    default: break;
    }
}

void CMainFrame::OnUpdateMiniConsoleCommand(CCmdUI* pCmdUI)
{
    CKantorel4Doc* doc = ActiveScoreDocument();
    // The console itself decides the state of each button from two facts: whether there is a
    // score, and whether it can record.
    m_wndMiniConsole.UpdateCommand(pCmdUI, doc != nullptr, doc && doc->CanRecordMidi());
}

// ---- relays ----

LRESULT CMainFrame::OnRelayDialog(WPARAM, LPARAM lParam)
{
    CKantorel4App* app = GetKantorelApp();
    // The caller keeps ownership of the dialog and must leave it alive until the box has closed. A
    // null pointer counts as a finished dialog with result 0.
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    const int result = dialog ? static_cast<int>(dialog->DoModal()) : 0;
    if (app) {
        // The result is written before the done flag, so that code waiting for the flag finds the
        // result already there.
        app->m_nRelayResult = result;
        app->m_bRelayDone = true;
    }
    return 0;
}

LRESULT CMainFrame::OnRelayStringBox(WPARAM wParam, LPARAM lParam)
{
    CKantorel4App* app = GetKantorelApp();
    if (!app)
        return 0;
    // The parameters are string numbers for the text and the caption. Zero loads nothing, so the
    // string already in the application's member is shown; a caller can fill it in beforehand.
    if (wParam != 0)
        AfxLoadString(static_cast<UINT>(wParam), app->m_strRelayText);
    if (lParam != 0)
        AfxLoadString(static_cast<UINT>(lParam), app->m_strRelayCaption);
    app->m_nRelayResult = CMessageBoxService::Instance().Show(app->m_strRelayText, app->m_strRelayCaption, MB_OKCANCEL);
    app->m_bRelayDone = true;
    return 0;
}

LRESULT CMainFrame::OnRelayTextBox(WPARAM wParam, LPARAM lParam)
{
    CKantorel4App* app = GetKantorelApp();
    if (!app)
        return 0;
    // Here the parameters are pointers to the characters themselves, so the sender must keep both
    // strings alive until this handler has read them. A null pointer shows as an empty string.
    const char* text = reinterpret_cast<const char*>(wParam);
    const char* caption = reinterpret_cast<const char*>(lParam);
    app->m_nRelayResult = CMessageBoxService::Instance().Show(text ? text : "", caption ? caption : "", MB_OKCANCEL);
    app->m_bRelayDone = true;
    return 0;
}

// ---- the rest ----

LRESULT CMainFrame::OnOpenHandedOver(WPARAM, LPARAM)
{
    CKantorel4App* app = GetKantorelApp();
    if (!app)
        return 0;
    CString path;
    bool raised = false;
    // The loop runs until no path is left, so one message can serve several waiting paths, and a
    // later message that finds none does nothing.
    while (app->TakeHandedOver(path)) {
        // The window is raised once, on the first entry taken. An empty path opens no document but
        // still brings the program to the front.
        if (!raised) {
            if (IsIconic())
                ShowWindow(SW_RESTORE);
            SetForegroundWindow();
            raised = true;
        }
        if (!path.IsEmpty())
            app->OpenDocumentFile(path);
    }
    return 0;
}

void CMainFrame::OnTaskWindow()
{
    CTaskDlg dlg(AfxGetMainWnd());
    dlg.DoModal();
}

// Shown here rather than where they were met: that may be inside the engine's lock.
LRESULT CMainFrame::OnVstProblems(WPARAM, LPARAM)
{
    // The boxes are modal, so the problems appear one after another, each after the one before is
    // dismissed.
    for (const std::string& text : TakeVstPluginProblems())
        AfxMessageBox(CString(text.c_str()), MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

LRESULT CMainFrame::OnRecoveryOffer(WPARAM, LPARAM)
{
    if (CKantorel4App* app = GetKantorelApp())
        app->RunRecoveryOffer();
    return 0;
}

void CMainFrame::OnScoreStructure()
{
    // The same conditions as in the menu update are tested again, since the command can arrive
    // after the state shown there has changed.
    if (CKantorel4App* app = GetKantorelApp(); app && CanRunScoreStructure() && app->HasOpenScore())
        RunScoreStructureCommand(app->m_bStructureChangeRunning);
}

void CMainFrame::OnUpdateScoreStructure(CCmdUI* pCmdUI)
{
    const CKantorel4App* app = GetKantorelApp();
    pCmdUI->Enable(CanRunScoreStructure() && app && app->HasOpenScore());
}
