// The score view's command table: palette tools, tool modes, the letter commands, page modes,
// the graphical controllers and the document settings the view switches, with their update
// states. The structure, undo and clipboard commands are in ScoreViewMenuEdit.cpp.
#include "view/ScoreView.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/ui/WinThread.h"
#include "score/model/Score.h"
#include "ui/palettebar/PaletteManager.h"
#include "view/ScoreEditController.h"
#include "view/ScoreViewDocument.h"
#include "view/ZoomWnd.h"

namespace {

// The three hooks are shared by every view and start null. Each call site tests its hook first, so
// the view works with none, some or all of them installed.
CKantorel4View::VoicePicturesHook g_voicePictures = nullptr;
CKantorel4View::PageModeStatusHook g_pageModeStatus = nullptr;
CKantorel4View::ModePanesHook g_modePanes = nullptr;

// Tool commands the letter keys and the view's commands name.
constexpr UINT kToolNote8 = 16404;
constexpr UINT kToolBeamMiddle = 16411;
constexpr UINT kToolMultipleTie = 16415;
constexpr UINT kToolLyric = 16530;

// Commands of the table.
constexpr UINT kCmdEscape = 2;
// The voice commands run 115, 116, 117. The offset from 115 is what RunSettingCommand stores in
// the low two bits of the voice colouring, so the ids must stay consecutive.
constexpr UINT kCmdBlackVoices = 115;
constexpr UINT kCmdColorByPart = 117;
constexpr UINT kCmdZoomTool = 375;
// The ids do not follow the mode numbers: 902 is mode 3, 903 mode 2, 904 mode 0 and 905 mode 1.
// PageModeOf does the mapping, while the range tests rely on 902 being the first id and 905 the
// last.
constexpr UINT kCmdPageMode3 = 902;
constexpr UINT kCmdPageMode2 = 903;
constexpr UINT kCmdPageMode0 = 904;
constexpr UINT kCmdPageMode1 = 905;
constexpr UINT kCmdPlayAsWritten = 32770;
constexpr UINT kCmdInsertMode = 32834;
constexpr UINT kCmdInsertModeToolbar = 32845;
constexpr UINT kCmdDeleteMode = 32836;
constexpr UINT kCmdStemDirection = 32837;
constexpr UINT kCmdVoiceLine = 32839;
constexpr UINT kCmdDotLetter = 32848;
constexpr UINT kCmdTieLetter = 32849;
constexpr UINT kCmdBeamLetter = 32850;
constexpr UINT kCmdSelectMode = 32855;
constexpr UINT kCmdDeleteLetter = 32878;
constexpr UINT kCmdClusterLetter = 32879;
constexpr UINT kCmdActiveStaff = 32918;
constexpr UINT kCmdNudgeMode = 32957;
constexpr UINT kCmdRhythmicErrors = 32960;
// The offset from 32980 is the graph display mode itself, so 32980 hides the graphs (0) and 32983
// chooses the line view (3).
constexpr UINT kCmdGraphFirst = 32980;
constexpr UINT kCmdGraphLast = 32983;
constexpr UINT kCmdVelocityGraph = 32988;
constexpr UINT kCmdTempoGraph = 32989;
constexpr UINT kCmdHiddenSymbols = 33159;
constexpr UINT kCmdPropertiesMode = 33186;
constexpr UINT kCmdVoiceButton = 33189;
constexpr UINT kCmdHandTool = 33207;
constexpr UINT kCmdAutoSpacing = 63505;
constexpr UINT kCmdAutoBeaming = 63506;
constexpr UINT kCmdLyricShow = 63543;
constexpr UINT kCmdLyricHide = 63544;
// The offset from 63580 indexes kPartNameValues. Its six entries match the six ids, so a longer
// range needs a longer table too.
constexpr UINT kCmdPartNamesFirst = 63580;
constexpr UINT kCmdPartNamesLast = 63585;
constexpr UINT kCmdMeasureNumbers = 63591;
constexpr UINT kCmdChordFrets = 63592;
constexpr UINT kCmdChordNameOnly = 63593;
constexpr UINT kCmdChordNone = 63595;
// The scan view window's show/hide command, sent to the main window.
constexpr UINT kCmdScanWindow = 288;

// Part-name appearance (8240) set by 63580 .. 63585.
constexpr int kPartNameValues[] = {0, 1, 2, 4, 5, 3};
constexpr int kGraphHidden = 0;
constexpr int kGraphLineView = 3;
// Masks off the low two bits of the voice colouring, which hold the choice made by commands 115 to
// 117. The other bits of the setting are left out of the comparisons.
constexpr DWORD kVoiceColoringMask = 3;
// The tool-mode bit of the voice colour mode (the check of 32839).
constexpr DWORD kVoiceColourMode = 0x400;

// Gives the settings of the view's document, or null when the view has no document or one that is
// not an IScoreViewDocument. Callers must test the result.
IPropertiesOwner* DocSettingsOf(CView& view)
{
    auto* doc = dynamic_cast<IScoreViewDocument*>(view.GetDocument());
    return doc ? doc->GetDocProperties() : nullptr;
}

// Returns the whole value with its upper bits. Callers apply kVoiceColoringMask before they
// compare it with a command offset.
DWORD VoiceColoring() { return AppGetHiddenDword(PROP_VOICE_COLORING); }

// The page mode each page-mode command chooses.
int PageModeOf(UINT id)
{
    // An id outside the four falls back to mode 0. The callers test the range 902 to 905 first, so
    // the fallback only ever serves 904 there.
    switch (id) {
    case kCmdPageMode3:
        return 3;
    case kCmdPageMode2:
        return 2;
    case kCmdPageMode1:
        return 1;
    case kCmdPageMode0:
    default:
        return 0;
    }
}

// Maps 63592 to 0, 63593 to 2 and anything else, in practice 63595, to 3. Setting and check mark
// both use it, so the mark cannot drift from the stored value.
int ChordAppearanceOf(UINT id) { return id == kCmdChordFrets ? 0 : id == kCmdChordNameOnly ? 2 : 3; }

}  // namespace

// Each setter replaces the hook installed before. Passing null switches that notification off
// again.
void CKantorel4View::SetVoicePicturesHook(VoicePicturesHook hook) { g_voicePictures = hook; }
void CKantorel4View::SetPageModeStatusHook(PageModeStatusHook hook) { g_pageModeStatus = hook; }
void CKantorel4View::SetModePanesHook(ModePanesHook hook) { g_modePanes = hook; }

// Shows or hides the panes that go with an active score view. On activation the page mode is
// reported as well, because the status may still show the mode of another view.
void CKantorel4View::ShowModePanes(bool active)
{
    if (active)
        if (CScore* score = GetScore(); score && g_pageModeStatus)
            g_pageModeStatus(score->GetPageMode());
    // The page mode report above does not depend on this hook, so the test comes after it.
    if (!g_modePanes)
        return;
    // The first and the last of the five panes are also hidden in print preview. The three between
    // them follow the active state alone.
    const bool edges = active && !IsInPrintPreview();
    g_modePanes({edges, active, active, active, edges});
}

// ---- shared steps of the table ----

void CKantorel4View::UpdateAllScoreViews()
{
    // A null sender makes MFC update every view of the document, this one included. A view without
    // a document cannot be reached that way, so it calls its own OnUpdate with the same hint.
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, HINT_SCORE_GENERAL);
    else
        OnUpdate(nullptr, HINT_SCORE_GENERAL, nullptr);
}

void CKantorel4View::RepaginateScore()
{
    // Only the layout is calculated again here. Callers invalidate and update the views
    // afterwards, so that painting uses the new layout.
    if (CScore* score = GetScore())
        score->Recalc(nullptr);
}

void CKantorel4View::InvalidateScore(bool erase)
{
    // Invalidate needs a window, and commands can reach the view before it has one. With erase
    // set, the background is cleared as well at the next paint.
    if (m_hWnd)
        Invalidate(erase ? TRUE : FALSE);
}

void CKantorel4View::MarkDocumentModified()
{
    // The flag makes MFC offer to save the document when it is closed.
    if (m_pDocument)
        m_pDocument->SetModifiedFlag(TRUE);
}

CPoint CKantorel4View::LastClickPagePixels() const
{
    // Adds the scroll offset to the stored click and takes off the left and top bands. With a
    // click at x 100, a scroll of 250 and a left band of 30 the result is 320. The ossia and staff
    // property commands pass it on to the controller's DocPointOf.
    const CPoint scroll = GetScrollPosition();
    return CPoint(m_nLastClickX + scroll.x - m_nLeftBand, m_nLastClickY + scroll.y - m_nTopBand);
}

// ---- palette commands ----

void CKantorel4View::OnPaletteCommand(UINT nID)
{
    CPaletteManager& palette = GetPaletteManager();
    palette.SelectTool(nID);
    // The focus moves to the view so that the next keys go to the score and not to the window the
    // tool was picked in.
    if (m_hWnd)
        SetFocus();
    // Picking a tool also ends whichever mode of the group was on, for instance delete, so the
    // next click inserts with the new tool.
    palette.SetToolMode(TOOLMODE_GROUP, TOOLMODE_INSERT);
    RefreshCursor();
}

void CKantorel4View::OnUpdatePaletteCommand(CCmdUI* pCmdUI)
{
    const CPaletteManager& palette = GetPaletteManager();
    const UINT id = pCmdUI->m_nID;
    // The check mark shows whether the tool is armed, even when the lyric setting below disables
    // the command.
    pCmdUI->SetCheck(palette.IsToolArmed(id) ? 1 : 0);
    bool enabled = palette.IsToolEnabled(id);
    // Lyrics set to "Don't show or print" take the lyric tool away.
    if (id == kToolLyric)
        if (const IPropertiesOwner* settings = DocSettingsOf(*this); settings && settings->GetInt(PROP_LYRIC_APPEARANCE) == 1)
            enabled = false;
    pCmdUI->Enable(enabled);
}

// ---- the table ----

void CKantorel4View::OnViewCommand(UINT nID)
{
    // The groups are tried in a fixed order and the first that returns true ends the search. A
    // group must therefore return false for an id it does not own, or the later groups never see
    // it.
    if (RunToolCommand(nID) || RunSettingCommand(nID))
        return;
    RunStructureCommand(nID);
}

void CKantorel4View::OnUpdateViewCommand(CCmdUI* pCmdUI)
{
    // Same order as in OnViewCommand. A group that returns true has already set the enabled state
    // itself, so the general enable below must not run after it.
    if (UpdateToolCommand(pCmdUI) || UpdateSettingCommand(pCmdUI) || UpdateStructureCommand(pCmdUI))
        return;
    // Every other command of the table is enabled unless its group says otherwise.
    pCmdUI->Enable(TRUE);
}

bool CKantorel4View::RunToolCommand(UINT nID)
{
    CPaletteManager& palette = GetPaletteManager();
    // Sets one mode of the group outright: the first argument names the bits that may change, the
    // second their new value. Repeating the command leaves the mode on.
    auto setMode = [&](DWORD bit) {
        palette.SetToolMode(TOOLMODE_GROUP, bit);
        RefreshCursor();
        UpdateAllScoreViews();
    };
    // Used for select, zoom and nudge. The palette decides what a repeated command does, whereas
    // setMode always ends in the mode it was given.
    auto toggleMode = [&](DWORD bit) {
        palette.ToggleGroupMode(bit);
        RefreshCursor();
        UpdateAllScoreViews();
    };
    switch (nID) {
    case kCmdEscape:
        // Escape ends in the properties mode and resets the palette buttons, whichever mode or
        // tool was active before.
        palette.SetToolMode(TOOLMODE_GROUP, TOOLMODE_PROPERTIES);
        ResetPaletteButtonFlags(palette, true);
        RefreshCursor();
        return true;
    case kCmdInsertMode:
    case kCmdInsertModeToolbar:
        setMode(TOOLMODE_INSERT);
        return true;
    case kCmdDeleteMode:
        setMode(TOOLMODE_DELETE);
        return true;
    case kCmdPropertiesMode:
        setMode(TOOLMODE_PROPERTIES);
        return true;
    case kCmdHandTool:
        setMode(TOOLMODE_HAND);
        return true;
    case kCmdSelectMode:
        toggleMode(TOOLMODE_SELECT);
        return true;
    case kCmdZoomTool:
        toggleMode(TOOLMODE_ZOOM);
        return true;
    case kCmdNudgeMode:
        toggleMode(TOOLMODE_NUDGE);
        return true;
    case kCmdHiddenSymbols:
        // The hidden symbols bit is its own mask, so switching it leaves the tool mode of the
        // group alone. The layout is calculated before the repaint, so the repaint already draws
        // from it.
        palette.SetToolMode(TOOLMODE_HIDDEN_SYMBOLS, palette.IsMode(TOOLMODE_HIDDEN_SYMBOLS) ? 0 : TOOLMODE_HIDDEN_SYMBOLS);
        RefreshCursor();
        RepaginateScore();
        InvalidateScore(true);
        UpdateAllScoreViews();
        return true;
    case kCmdAutoSpacing:
    case kCmdAutoBeaming: {
        // These two are independent flags, not modes of the group. Switching one neither lays out
        // nor repaints the score; commands 63545 and 63546 apply spacing and beaming to the score
        // through the controller.
        const DWORD bit = nID == kCmdAutoSpacing ? TOOLMODE_AUTO_SPACING : TOOLMODE_AUTO_BEAMING;
        palette.SetToolMode(bit, palette.IsMode(bit) ? 0 : bit);
        return true;
    }
    case kCmdDotLetter:
        OnLetterToolCommand(ID_TOOL_DOT);
        return true;
    case kCmdTieLetter:
        OnLetterToolCommand(kToolMultipleTie);
        return true;
    case kCmdBeamLetter:
        // Beams go with short notes only: 1/8 to 1/128.
        if (palette.FindSelectedTool(kToolNote8, ID_TOOL_NOTE_LAST)) {
            // Each press moves the beam tool one step: right, middle, left, then right again. With
            // none of the beam tools armed the cycle starts at right.
            if (palette.IsToolArmed(ID_TOOL_BEAM_RIGHT))
                palette.SelectTool(kToolBeamMiddle);
            else if (palette.IsToolArmed(kToolBeamMiddle))
                palette.SelectTool(ID_TOOL_BEAM_LEFT);
            else
                palette.SelectTool(ID_TOOL_BEAM_RIGHT);
            RefreshCursor();
        }
        // Without a selected note from 1/8 down the key changes nothing, yet it counts as handled
        // and is not offered to the other groups.
        return true;
    case kCmdDeleteLetter:
        // The letter has three effects. Outside delete mode it enters that mode. In delete mode
        // with a current tool it puts the tools aside, and in delete mode without one it brings
        // back those put aside.
        if (!palette.IsMode(TOOLMODE_DELETE)) {
            palette.SetToolMode(TOOLMODE_GROUP, TOOLMODE_DELETE);
        } else if (palette.GetCurrentTool()) {
            // Saving must come before the reset, or RestoreTools would bring back the cleared
            // buttons instead of the user's tools.
            palette.SaveTools();
            ResetPaletteButtonFlags(palette, true);
        } else {
            palette.RestoreTools();
        }
        RefreshCursor();
        UpdateAllScoreViews();
        return true;
    case kCmdClusterLetter:
        // The letter works as a toggle: an armed cluster tool gives way to the tool the palette
        // remembered, otherwise the cluster tool is chosen.
        if (palette.FindSelectedTool(ID_TOOL_NOTE_BREVE, ID_TOOL_CLUSTER) && palette.IsToolArmed(ID_TOOL_CLUSTER))
            palette.SelectTool(palette.GetRememberedTool());
        else
            palette.SelectTool(ID_TOOL_CLUSTER);
        RefreshCursor();
        UpdateAllScoreViews();
        return true;
    case kCmdStemDirection:
        // With nothing selected to flip, the default stem direction for new notes changes.
        if (!m_pController || !m_pController->FlipSelectedStems()) {
            // The exclusive or flips both bits together. With up set and invert clear, the result
            // has invert set and up clear; a second press restores the first state.
            palette.SetToolMode(TOOLMODE_STEM_INVERT | TOOLMODE_STEM_UP,
                                palette.GetToolMode() ^ (TOOLMODE_STEM_INVERT | TOOLMODE_STEM_UP));
            RefreshCursor();
        } else {
            // Flipped stems change existing notes, so the score needs a new layout. A new default
            // direction affects no note already drawn and needs only the cursor and the views
            // refreshed.
            RepaginateScore();
        }
        UpdateAllScoreViews();
        return true;
    case kCmdVoiceLine:
        return true;
    case kCmdVelocityGraph:
    case kCmdTempoGraph:
        OnGraphChoice(nID);
        return true;
    default:
        break;
    }
    // The id range comes after the switch because its mode is computed: 32982, for example, gives
    // mode 2.
    if (nID >= kCmdGraphFirst && nID <= kCmdGraphLast) {
        const int mode = static_cast<int>(nID - kCmdGraphFirst);
        // A repeated choice of the current mode is skipped. Without a controller the command still
        // counts as handled.
        if (m_pController && m_pController->GetGraphDisplayMode() != mode)
            m_pController->SetGraphDisplayMode(mode);
        return true;
    }
    return false;
}

bool CKantorel4View::UpdateToolCommand(CCmdUI* pCmdUI)
{
    const CPaletteManager& palette = GetPaletteManager();
    // The button state is read from the palette on every update, so it is right however the mode
    // was changed: by menu, letter key or Escape.
    auto radioOnBit = [&](DWORD bit) {
        pCmdUI->Enable(TRUE);
        pCmdUI->SetRadio(palette.IsMode(bit));
    };
    switch (pCmdUI->m_nID) {
    case kCmdInsertMode:
    case kCmdInsertModeToolbar:
        radioOnBit(TOOLMODE_INSERT);
        return true;
    case kCmdDeleteMode:
        radioOnBit(TOOLMODE_DELETE);
        return true;
    case kCmdSelectMode:
        radioOnBit(TOOLMODE_SELECT);
        return true;
    case kCmdZoomTool:
        radioOnBit(TOOLMODE_ZOOM);
        return true;
    case kCmdNudgeMode:
        radioOnBit(TOOLMODE_NUDGE);
        return true;
    case kCmdHiddenSymbols:
        radioOnBit(TOOLMODE_HIDDEN_SYMBOLS);
        return true;
    case kCmdPropertiesMode:
        radioOnBit(TOOLMODE_PROPERTIES);
        return true;
    case kCmdHandTool:
        radioOnBit(TOOLMODE_HAND);
        return true;
    case kCmdAutoSpacing:
    case kCmdAutoBeaming:
        // A check mark and not a radio mark, since both flags can be on at the same time.
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(palette.IsMode(pCmdUI->m_nID == kCmdAutoSpacing ? TOOLMODE_AUTO_SPACING : TOOLMODE_AUTO_BEAMING) ? 1 : 0);
        return true;
    case kCmdVoiceLine:
        // Available only while the low two bits of the voice colouring are 1, which is the state
        // command 116 stores. Black voices (0) and colour by part (2) disable it.
        pCmdUI->Enable((VoiceColoring() & kVoiceColoringMask) == 1);
        pCmdUI->SetCheck(palette.IsMode(kVoiceColourMode) ? 1 : 0);
        return true;
    case kCmdVelocityGraph:
    case kCmdTempoGraph: {
        const bool velocity = pCmdUI->m_nID == kCmdVelocityGraph;
        bool shown = false;
        if (m_pController) {
            // A graph counts as shown only when the display mode is not hidden and the controller
            // shows that kind. In mode 0 both commands are therefore unmarked.
            const bool visible = m_pController->GetGraphDisplayMode() != kGraphHidden;
            shown = visible && (velocity ? m_pController->ShowsVelocity() : m_pController->ShowsTempo());
            // The controller's graph editing follows these updates.
            if (velocity)
                m_pController->SetGraphsShown(shown, m_pController->ShowsTempoCurve());
            else
                m_pController->SetGraphsShown(m_pController->ShowsVelocityCurve(), shown);
        }
        pCmdUI->Enable(m_pController != nullptr);
        pCmdUI->SetRadio(shown);
        return true;
    }
    default:
        break;
    }
    if (pCmdUI->m_nID >= kCmdGraphFirst && pCmdUI->m_nID <= kCmdGraphLast) {
        pCmdUI->Enable(m_pController != nullptr);
        // The comparison is the reverse of RunToolCommand's calculation, so the marked command is
        // the one that would set the current mode.
        pCmdUI->SetRadio(m_pController && m_pController->GetGraphDisplayMode() == static_cast<int>(pCmdUI->m_nID - kCmdGraphFirst));
        return true;
    }
    return false;
}

// A letter for a tool that is not current selects it and enters insert mode. For the current tool
// it swaps insert and delete mode, and when the palette refuses the swap it falls back to insert
// mode.
void CKantorel4View::OnLetterToolCommand(UINT tool)
{
    CPaletteManager& palette = GetPaletteManager();
    if (palette.GetCurrentTool() != tool) {
        // The old buttons are reset before the new tool is selected. In the other order the reset
        // would act on the tool just chosen.
        ResetPaletteButtonFlags(palette, true);
        palette.SelectTool(tool);
        RunToolCommand(kCmdInsertMode);
    } else if (!palette.SwapInsertDeleteMode()) {
        RunToolCommand(kCmdInsertMode);
    }
    RefreshCursor();
}

void CKantorel4View::OnGraphChoice(UINT nID)
{
    // The scan pane hands the choice to its sibling pane, whose controller then changes. The test
    // against this view keeps the call from recursing into itself; without a sibling the pane
    // carries on with its own controller.
    if (IsScanPane())
        if (CKantorel4View* other = GetSiblingPane(); other && other != this) {
            other->OnGraphChoice(nID);
            return;
        }
    if (!m_pController)
        return;
    CPaletteManager& palette = GetPaletteManager();
    const bool velocity = nID == kCmdVelocityGraph;
    // Choosing the tempo graph first ends the held mode and brings back the saved tools. The
    // velocity graph leaves the held mode as it is.
    if (!velocity && palette.IsMode(TOOLMODE_HELD)) {
        palette.RestoreTools();
        RefreshCursor();
        UpdateAllScoreViews();
    }
    CScoreEditController& controller = *m_pController;
    // Choosing the kind already shown toggles between line view and hidden: mode 3 becomes 0,
    // while 0, 1 and 2 become 3.
    if (velocity ? controller.ShowsVelocity() : controller.ShowsTempo()) {
        controller.SetGraphDisplayMode(controller.GetGraphDisplayMode() == kGraphLineView ? kGraphHidden : kGraphLineView);
    } else {
        // Changing the kind keeps a visible display mode, so mode 1 stays 1. Only a hidden graph
        // is opened, in the line view.
        if (velocity)
            controller.SelectVelocity();
        else
            controller.SelectTempo();
        if (controller.GetGraphDisplayMode() == kGraphHidden)
            controller.SetGraphDisplayMode(kGraphLineView);
    }
    // The mode is read again because either branch may have changed it. Hidden graphs must not
    // stay marked as shown, so both flags are combined with the visibility.
    const bool visible = controller.GetGraphDisplayMode() != kGraphHidden;
    controller.SetGraphsShown(controller.ShowsVelocity() && visible, controller.ShowsTempo() && visible);
    UpdateAllScoreViews();
    RefreshCursor();
}

// ---- page modes and the settings the view switches ----

void CKantorel4View::OnPageModeCommand(UINT nID)
{
    CScore* score = GetScore();
    if (!score)
        return;
    CWnd* main = AfxGetMainWnd();
    CZoomWnd* scanWindow = CZoomWnd::GetShared();
    // The tests run left to right, so IsWindowVisible is asked only of a window that exists and is
    // live.
    const bool scanVisible = scanWindow && scanWindow->IsLive() && scanWindow->IsWindowVisible();
    if (nID == kCmdPageMode3) {
        score->SetPageMode(PageModeOf(nID));
        if (g_pageModeStatus)
            g_pageModeStatus(3);
        InvalidateScore(true);
        // Page mode 3 shows the scanned pages: a split frame opens the scan view window for it.
        if (m_nPaneCount == 2 && !scanVisible) {
            // The flag is set on both panes before the message goes out, because SendMessage runs
            // the command before it returns. It records that the page mode opened the window, not
            // the user.
            m_bScanWindowByPageMode = true;
            if (CKantorel4View* other = GetSiblingPane(); other && other != this)
                other->m_bScanWindowByPageMode = true;
            // The command toggles the window, so it may be sent only when the window is known to
            // be hidden. The other branch sends it only when the window is visible.
            if (main && main->m_hWnd)
                main->SendMessage(WM_COMMAND, kCmdScanWindow);
        }
    } else {
        score->SetPageMode(PageModeOf(nID));
        if (g_pageModeStatus)
            g_pageModeStatus(score->GetPageMode());
        // Leaving mode 3 closes the scan window only if a page mode opened it, it is still visible
        // and the frame is no longer split in two. A window the user opened stays.
        if (m_bScanWindowByPageMode && scanVisible && m_nPaneCount != 2) {
            if (main && main->m_hWnd)
                main->SendMessage(WM_COMMAND, kCmdScanWindow);
            m_bScanWindowByPageMode = false;
        }
        InvalidateScore(true);
    }
    if (m_pController)
        m_pController->ZeroSnapshot();
    UpdateAllScoreViews();
}

bool CKantorel4View::RunSettingCommand(UINT nID)
{
    // May be null. The page mode, voice and active staff commands do not need it, so the test
    // comes only after them.
    IPropertiesOwner* settings = DocSettingsOf(*this);
    if (nID >= kCmdPageMode3 && nID <= kCmdPageMode1) {
        OnPageModeCommand(nID);
        return true;
    }
    if (nID >= kCmdBlackVoices && nID <= kCmdColorByPart) {
        if (IPropertiesOwner* app = GetApplicationProperties()) {
            const DWORD low = nID - kCmdBlackVoices;
            // Replaces the low two bits and keeps bits 2 to 15. With 0x0105 stored and command 117
            // the result is 0x0104 | 2 = 0x0106.
            app->SetHiddenDword(PROP_VOICE_COLORING, (app->GetHiddenDword(PROP_VOICE_COLORING) & 0xFFFC) | low);
            if (g_voicePictures)
                g_voicePictures(low != 0);
        }
        // Voice colouring belongs to the application, not the document, so the document is not
        // marked as modified.
        UpdateAllScoreViews();
        return true;
    }
    if (nID == kCmdVoiceButton) {
        // Any colouring goes to black, and black goes to command 116. From colour by part (2) the
        // first press gives 0 and the next 1, so the button never returns to 2.
        RunSettingCommand((VoiceColoring() & kVoiceColoringMask) != 0 ? kCmdBlackVoices : kCmdBlackVoices + 1);
        return true;
    }
    if (nID == kCmdActiveStaff) {
        if (IPropertiesOwner* app = GetApplicationProperties())
            app->SetBool(PROP_SHOW_ACTIVE_STAFF, !app->GetBool(PROP_SHOW_ACTIVE_STAFF));
        UpdateAllScoreViews();
        return true;
    }
    // Ids of other groups must be turned away before anything is written, so that
    // RunStructureCommand still receives them. The last else of the chain below also relies on
    // this list, as it takes whatever is left for a chord command.
    const bool docSetting = nID == kCmdPlayAsWritten || nID == kCmdRhythmicErrors || nID == kCmdLyricShow ||
                            nID == kCmdLyricHide || nID == kCmdMeasureNumbers || nID == kCmdChordFrets ||
                            nID == kCmdChordNameOnly || nID == kCmdChordNone ||
                            (nID >= kCmdPartNamesFirst && nID <= kCmdPartNamesLast);
    if (!docSetting)
        return false;
    // The command is known but there is no document to store it in, so it ends here without
    // marking or updating anything.
    if (!settings)
        return true;
    CScore* score = GetScore();
    if (nID == kCmdPlayAsWritten) {
        // Any value other than 1 counts as off and becomes 1.
        settings->SetInt(PROP_PLAY_AS_WRITTEN, settings->GetInt(PROP_PLAY_AS_WRITTEN) != 1 ? 1 : 0);
        if (score) {
            // The time signature locks follow the new setting first, then the times are calculated
            // with them.
            score->SyncTimeSignatureLocks();
            score->RecalcTimes();
        }
        if (m_pController)
            m_pController->UpdateLayout();
    } else if (nID == kCmdRhythmicErrors) {
        settings->SetBool(PROP_DISPLAY_RHYTHMIC_ERRORS, !settings->GetBool(PROP_DISPLAY_RHYTHMIC_ERRORS));
    } else if (nID == kCmdLyricShow || nID == kCmdLyricHide) {
        // The value 1 also disables the lyric tool, through OnUpdatePaletteCommand.
        settings->SetInt(PROP_LYRIC_APPEARANCE, nID == kCmdLyricHide ? 1 : 0);
        RepaginateScore();
    } else if (nID == kCmdMeasureNumbers) {
        // Switched off, the appearance is kept aside so that switching on restores it.
        const int current = settings->GetInt(PROP_MEASURE_NUMBER_APPEARANCE);
        if (current != 0) {
            // The appearance is saved before the zero overwrites it. An appearance of 2 is saved
            // as 2 and set to 0; the next press finds 0 and sets 2 again.
            settings->SetHiddenInt(PROP_SAVED_MEASURE_NUMBER_APPEARANCE, current);
            settings->SetInt(PROP_MEASURE_NUMBER_APPEARANCE, 0);
        } else {
            settings->SetInt(PROP_MEASURE_NUMBER_APPEARANCE, settings->GetHiddenInt(PROP_SAVED_MEASURE_NUMBER_APPEARANCE));
        }
        InvalidateScore(true);
    } else if (nID >= kCmdPartNamesFirst && nID <= kCmdPartNamesLast) {
        settings->SetInt(PROP_SHOW_PART_NAMES, kPartNameValues[nID - kCmdPartNamesFirst]);
    } else {
        settings->SetInt(PROP_CHORD_APPEARANCE, ChordAppearanceOf(nID));
        RepaginateScore();
        InvalidateScore(true);
    }
    // Every setting the view switches is saved with the document: closing asks first.
    MarkDocumentModified();
    UpdateAllScoreViews();
    return true;
}

bool CKantorel4View::UpdateSettingCommand(CCmdUI* pCmdUI)
{
    const UINT id = pCmdUI->m_nID;
    const IPropertiesOwner* settings = DocSettingsOf(*this);
    const CScore* score = GetScore();
    // Without document settings the result is -1, which equals none of the stored values, so the
    // equality tests below leave their commands unmarked.
    auto docInt = [&](int prop) { return settings ? settings->GetInt(prop) : -1; };
    if (id >= kCmdBlackVoices && id <= kCmdColorByPart) {
        pCmdUI->Enable(TRUE);
        pCmdUI->SetRadio((VoiceColoring() & kVoiceColoringMask) == id - kCmdBlackVoices);
        return true;
    }
    if (id >= kCmdPageMode3 && id <= kCmdPageMode1) {
        // Without a score the mode is -1 and none of the four commands is marked.
        const int mode = score ? score->GetPageMode() : -1;
        pCmdUI->Enable(TRUE);
        if (id == kCmdPageMode3)
            pCmdUI->SetCheck(mode == 3 ? 1 : 0);
        else
            pCmdUI->SetRadio(mode == PageModeOf(id));
        return true;
    }
    if (id >= kCmdPartNamesFirst && id <= kCmdPartNamesLast) {
        pCmdUI->Enable(TRUE);
        // Reads the same table RunSettingCommand writes from, so stored value 4 marks 63583, the
        // fourth command.
        pCmdUI->SetRadio(docInt(PROP_SHOW_PART_NAMES) == kPartNameValues[id - kCmdPartNamesFirst]);
        return true;
    }
    switch (id) {
    case kCmdActiveStaff:
        pCmdUI->Enable(TRUE);
        // An application setting, so its mark does not depend on the document.
        pCmdUI->SetCheck(AppGetBool(PROP_SHOW_ACTIVE_STAFF) ? 1 : 0);
        return true;
    case kCmdPlayAsWritten:
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(docInt(PROP_PLAY_AS_WRITTEN) == 1 ? 1 : 0);
        return true;
    case kCmdRhythmicErrors:
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(settings && settings->GetBool(PROP_DISPLAY_RHYTHMIC_ERRORS) ? 1 : 0);
        return true;
    case kCmdLyricShow:
    case kCmdLyricHide:
        pCmdUI->Enable(TRUE);
        pCmdUI->SetRadio(docInt(PROP_LYRIC_APPEARANCE) == (id == kCmdLyricHide ? 1 : 0));
        return true;
    case kCmdMeasureNumbers:
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(docInt(PROP_MEASURE_NUMBER_APPEARANCE) != 0 ? 1 : 0);
        return true;
    case kCmdChordFrets:
    case kCmdChordNameOnly:
    case kCmdChordNone:
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(docInt(PROP_CHORD_APPEARANCE) == ChordAppearanceOf(id) ? 1 : 0);
        return true;
    default:
        // The voice button has no case here. Its update passes on through the structure group to
        // the general enable in OnUpdateViewCommand.
        return false;
    }
}
