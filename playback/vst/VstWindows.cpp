/*
 * Runs the windows around the player's plug-ins: a frame for a plug-in's own editor, a dialog of
 * generic parameter sliders, and the setup dialog that edits the plug-in list. A parameter change
 * sent to the editor window goes through the player to the row that shows it, while a slider move
 * goes straight into the effect. The editor and parameter windows hide when closed and tell a
 * listener. In the setup dialog the list box holds the working list until OnApply reads it back,
 * saves it and restarts the player.
 */
#include "playback/vst/VstWindows.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/WinThread.h"
#include "playback/vst/NativeSoundsPlayer.h"
#include "playback/vst/VstPluginGuard.h"
#include "res/strings/StringIds.h"
#include "res/ui/ResourceIds.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace {

constexpr int kEditorWidth = 800;
constexpr int kEditorHeight = 400;
constexpr int kLeastPanelHeight = 26;

// The edges WM_SIZING names.
constexpr UINT kSizeLeft = 1;
constexpr UINT kSizeTop = 3;
constexpr UINT kSizeTopLeft = 4;
constexpr UINT kSizeTopRight = 5;
constexpr UINT kSizeBottomLeft = 7;

// GetWindowRect answers in screen coordinates, but a child is placed in its parent's client
// coordinates. The conversion lets Layout compare where a row is with where it should be.
CRect ChildRect(CWnd* parent, CWnd& child) {
    CRect r;
    child.GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
}

CString LoadText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// Lines of a list setting: every line ended by a line feed, empty ones included.
std::vector<CString> SplitLines(const std::string& text) {
    std::vector<CString> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        lines.emplace_back(text.substr(start, end - start).c_str());
    return lines;
}

}  // namespace

// Gives the client area the wanted size in two steps. The first makes the whole window that size
// and measures what the frame takes; the second adds that amount. For a width of 800 that leaves a
// client width of 790, the window becomes 2 * 800 - 790 = 810 wide. The top left corner stays
// where it was.
void SizeWindowToClient(CWnd* window, int width, int height) {
    CRect outer;
    window->GetWindowRect(&outer);
    window->MoveWindow(outer.left, outer.top, width, height);
    CRect client;
    window->GetClientRect(&client);
    window->MoveWindow(outer.left, outer.top, 2 * width - client.Width(), 2 * height - client.Height());
}

// ---- editor window ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CVstEditorWnd, CDialog)
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_VST_AUTOMATE, OnAutomateMessage)
    ON_MESSAGE(WM_VST_SIZE_WINDOW, OnSizeWindowMessage)
END_MESSAGE_MAP()

CVstEditorWnd::CVstEditorWnd() : CDialog(IDD_VST_EDITOR, nullptr) {}

// The window is destroyed here, while the object still has its own message map, so that OnDestroy
// runs and closes the plug-in's editor. In a base class destructor that handler would no longer be
// reached.
CVstEditorWnd::~CVstEditorWnd() {
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

// The plug-in's editor draws into the dialog's own X window; without one (headless) the window
// object stands in, so a plug-in that only records the handle still gets something unique.
void* CVstEditorWnd::CSeam::GetNativeHandle() const {
    if (const uint64_t native = GetNativeWindowHandle(m_owner)) return reinterpret_cast<void*>(native);
    return m_owner->GetSafeHwnd();
}

CRect CVstEditorWnd::CSeam::GetWindowRect() const {
    CRect r;
    m_owner->CWnd::GetWindowRect(&r);
    return r;
}

CSize CVstEditorWnd::CSeam::GetClientSize() const {
    CRect r;
    m_owner->GetClientRect(&r);
    return r.Size();
}

bool CVstEditorWnd::CSeam::MoveWindow(int x, int y, int width, int height) {
    if (m_owner->GetSafeHwnd() == nullptr) return false;
    m_owner->CWnd::MoveWindow(x, y, width, height);
    return true;
}

bool CVstEditorWnd::CreateEditor(CVstEffectEditor* editor, const CRect& rect, CWnd* parent) {
    if (editor == nullptr) return false;
    // Each zero dimension is replaced on its own: an empty rectangle gives 800 by 400, and one of
    // 0 by 300 gives 800 by 300. The position of the rectangle is not used.
    const int width = rect.Width() != 0 ? rect.Width() : kEditorWidth;
    const int height = rect.Height() != 0 ? rect.Height() : kEditorHeight;
    if (!Create(IDD_VST_EDITOR, parent)) return false;
    SizeWindowToClient(this, width, height);
    m_pEditor = editor;
    if (!editor->Open(&m_seam)) {
        // Cleared before the window goes, because DestroyWindow leads to OnDestroy, which would
        // otherwise still see an editor that did not open.
        m_pEditor = nullptr;
        DestroyWindow();
        return false;
    }
    return true;
}

// The window is hidden, not destroyed, so the plug-in's editor stays open inside it and can be
// shown again.
void CVstEditorWnd::HideAndTell() {
    ShowWindow(SW_HIDE);
    if (m_pListener != nullptr) m_pListener->OnWindowClosed();
}

void CVstEditorWnd::OnClose() { HideAndTell(); }
void CVstEditorWnd::OnCancel() { HideAndTell(); }
// Empty on purpose of behaviour: the Enter key reaches a dialog as OK, and the base handler would
// end the dialog under the plug-in's editor.
void CVstEditorWnd::OnOK() {}

// Close is called only while the editor is still attached to this window's own seam; an editor
// that has been opened in another window is left alone there.
void CVstEditorWnd::OnDestroy() {
    // The plug-in lets go of the window before it goes.
    if (m_pEditor != nullptr && m_pEditor->GetWindow() == &m_seam) m_pEditor->Close();
    m_pEditor = nullptr;
    CDialog::OnDestroy();
}

LRESULT CVstEditorWnd::OnAutomateMessage(WPARAM wParam, LPARAM lParam) {
    CNativeSoundsPlayer* player = CNativeSoundsPlayer::GetPlayer();
    const int index = player != nullptr ? player->FindEditorWindowIndex(this) : -1;
    if (index >= 0)
        player->UpdateParameterRow(index, static_cast<int>(static_cast<uint32_t>(wParam)),
                                   std::bit_cast<float>(static_cast<uint32_t>(lParam)));
    return 0;
}

// wParam and lParam are the wanted client width and height. The answer is 1 when the window was
// resized and 0 when no editor is open in it.
LRESULT CVstEditorWnd::OnSizeWindowMessage(WPARAM wParam, LPARAM lParam) {
    if (m_pEditor == nullptr || !m_pEditor->IsOpen()) return 0;
    SizeWindowToClient(this, static_cast<int>(wParam), static_cast<int>(lParam));
    return 1;
}

// ---- one parameter row -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNativeEffectParamControls, CStatic)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

BOOL CNativeEffectParamControls::CreateRow(const CRect& rect, CWnd* parent, UINT id) {
    if (!CStatic::Create("", WS_CHILD | WS_VISIBLE, rect, parent, id)) return FALSE;
    // The children are made in OnCreate, which runs inside Create, so a missing name control means
    // that the row was not set up.
    if (m_name.GetSafeHwnd() == nullptr) return FALSE;
    // The children start with empty rectangles; this gives them their first places.
    OnSize(0, rect.Width(), rect.Height());
    return TRUE;
}

int CNativeEffectParamControls::OnCreate(LPCREATESTRUCT cs) {
    if (Default() == -1) return -1;
    // A row takes seven ids in a row: its own and the next six for its children. Layout spaces the
    // rows by 7 to match, so another child here needs a wider step there.
    const UINT id = GetDlgCtrlID();
    const CRect none(0, 0, 0, 0);
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    bool ok = m_name.Create("", kChild | SS_LEFT | SS_NOPREFIX, none, this, id + 1) != FALSE;
    ok = ok && m_minimum.Create("", kChild | SS_RIGHT | SS_NOPREFIX, none, this, id + 2) != FALSE;
    ok = ok && m_slider.Create(kChild | TBS_NOTICKS, none, this, id + 3) != FALSE;
    ok = ok && m_maximum.Create("", kChild | SS_LEFT | SS_NOPREFIX, none, this, id + 4) != FALSE;
    ok = ok && m_value.Create(kChild | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, none, this, id + 5) != FALSE;
    ok = ok && m_unit.Create("", kChild | SS_LEFT | SS_NOPREFIX, none, this, id + 6) != FALSE;
    if (!ok) return -1;
    // The slider counts hundredths of the parameter's 0..1 range, which is why values are
    // multiplied or divided by 100 elsewhere in this class.
    m_slider.SetRange(0, 100);
    // The parameters dialog's font: the row's grandparent.
    CWnd* panel = GetParent();
    CWnd* dialog = panel != nullptr ? panel->GetParent() : nullptr;
    if (CFont* font = dialog != nullptr ? dialog->GetFont() : nullptr) {
        for (CWnd* child : {static_cast<CWnd*>(&m_name), static_cast<CWnd*>(&m_minimum), static_cast<CWnd*>(&m_slider),
                            static_cast<CWnd*>(&m_maximum), static_cast<CWnd*>(&m_value), static_cast<CWnd*>(&m_unit)})
            child->SetFont(font, FALSE);
    }
    (void)cs;
    return 0;
}

std::vector<CRect> CNativeEffectParamControls::ComputeLayout(int width, int height) {
    // The six columns share the width less 12 pixels as 35, 10, 25, 10, 10 and 10 percent, each
    // pushed right by fixed gaps. At a width of 512 one percent is 5 pixels, so the name runs from
    // 2 to 177 and the minimum begins at 182.
    const double f = (width - 12) / 100.0;
    auto at = [f](int percent) { return static_cast<int>(std::trunc(percent * f)); };
    const int top = 4;
    const int bottom = height - 4;
    return {
        CRect(2, top, at(35) + 2, bottom),
        CRect(at(35) + 7, top, at(45) + 6, bottom),
        CRect(at(45) + 11, top, at(70) + 10, bottom),
        CRect(at(70) + 15, top, at(80) + 14, bottom),
        CRect(at(80) + 19, 2, at(90) + 18, bottom),
        CRect(at(90) + 23, top, at(100) + 22, bottom),
    };
}

void CNativeEffectParamControls::OnSize(UINT, int cx, int cy) {
    // A size message can come before OnCreate has made the children; there is nothing to place
    // yet.
    if (m_name.GetSafeHwnd() == nullptr) return;
    const std::vector<CRect> rects = ComputeLayout(cx, cy);
    // The order must be that of the rectangles from ComputeLayout, since the two are matched by
    // index.
    CWnd* children[] = {&m_name, &m_minimum, &m_slider, &m_maximum, &m_value, &m_unit};
    for (size_t i = 0; i < rects.size(); ++i) children[i]->MoveWindow(&rects[i]);
}

// The text is the effect's own wording of its current value, not of the slider's position, so a
// new value has to be in the effect before this is called. The callers have checked that m_pEffect
// is not null.
void CNativeEffectParamControls::ShowDisplay() {
    CString display;
    m_pEffect->GetParamDisplay(m_parameter, display);
    m_value.SetWindowText(display);
}

// Fills the whole row from the effect: name, slider, value, unit and the texts of both bounds.
// Without an attached instance or without the child windows it does nothing.
void CNativeEffectParamControls::LoadData() {
    if (m_pEffect == nullptr || m_pEffect->GetAEffect() == nullptr || m_name.GetSafeHwnd() == nullptr) return;
    CString text;
    m_pEffect->GetParamName(m_parameter, text);
    m_name.SetWindowText(text);
    float value = 0.0f;
    m_pEffect->GetParameter(m_parameter, value);
    if (!(value >= 0.0f)) value = 0.0f;  // NaN too
    value = std::min(value, 1.0f);
    // The fraction is cut off, so 0.567 puts the slider at 56, while the value text still shows
    // what the plug-in itself says.
    m_slider.SetPos(static_cast<int>(value * 100.0f));
    ShowDisplay();
    text.Empty();
    m_pEffect->GetParamLabel(m_parameter, text);
    m_unit.SetWindowText(text);

    VstParameterProperties properties{};
    // A plug-in that states integer bounds has them shown as they are, and the return avoids the
    // trial settings below.
    if (m_pEffect->GetParameterProperties(m_parameter, &properties) &&
        (properties.flags & kVstParameterUsesIntegerMinMax) != 0) {
        CString bound;
        bound.Format("%d", properties.minInteger);
        m_minimum.SetWindowText(bound);
        bound.Format("%d", properties.maxInteger);
        m_maximum.SetWindowText(bound);
        return;
    }
    // The display texts at both ends, then the value back.
    CString bound;
    // The display call takes no value, just the parameter's index, so the parameter has to be set
    // to an end of its range for the plug-in to word that end.
    m_pEffect->SetParameter(m_parameter, 0.0f);
    m_pEffect->GetParamDisplay(m_parameter, bound);
    m_minimum.SetWindowText(bound);
    bound.Empty();
    m_pEffect->SetParameter(m_parameter, 1.0f);
    m_pEffect->GetParamDisplay(m_parameter, bound);
    m_maximum.SetWindowText(bound);
    // Puts back the value read at the top, after its limiting to 0..1. This must stay the last
    // step, or the parameter would be left at its maximum.
    m_pEffect->SetParameter(m_parameter, value);
}

// Shows a value without setting it in the effect, so a change that came from the plug-in is not
// sent back to it.
void CNativeEffectParamControls::SetValue(float value) {
    if (m_name.GetSafeHwnd() == nullptr || m_pEffect == nullptr) return;
    // NaN is tested on its own because clamp lets it through, and converting it to an integer is
    // undefined.
    const float limited = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    m_slider.SetPos(static_cast<int>(limited * 100.0f));
    ShowDisplay();
}

void CNativeEffectParamControls::OnHScroll(UINT code, UINT position, CScrollBar* bar) {
    if (bar == nullptr || bar->GetSafeHwnd() != m_slider.GetSafeHwnd() || m_pEffect == nullptr) return;
    // The slider has already moved itself for the line and page steps; their result is where it is.
    int result = m_slider.GetPos();
    switch (code) {
    case SB_LINELEFT:
    case SB_LINERIGHT:
    case SB_PAGELEFT:
    case SB_PAGERIGHT: break;
    case SB_THUMBPOSITION:
    // The position is read as a signed 16-bit number: 0xFFFF means -1, which the clamp below turns
    // into 0.
    case SB_THUMBTRACK: result = static_cast<int>(static_cast<short>(position)); break;
    case SB_TOP: result = 0; break;
    case SB_BOTTOM: result = 100; break;
    default: return;  // the end of scrolling and anything past it
    }
    result = std::clamp(result, 0, 100);
    if (m_slider.GetPos() != result) m_slider.SetPos(result);
    // Position 37 becomes 0.37. The effect is set before ShowDisplay, which asks it for the text
    // of the new value.
    m_pEffect->SetParameter(m_parameter, static_cast<float>(result) / 100.0f);
    ShowDisplay();
    // Gives the plug-in's own editor a turn at once, so that it can follow the new value.
    if (CVstEffectEditor* editor = m_pEffect->GetEditor()) editor->Idle();
}

// ---- the panel of rows ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNativeEffectParamsPanel, CStatic)
    ON_WM_SIZE()
END_MESSAGE_MAP()

CVstEffect* CNativeEffectParamsPanel::GetEffect() const {
    return m_pPlugin != nullptr ? &m_pPlugin->GetEffect() : nullptr;
}

// Zero when there is no plug-in or no attached instance; a negative count from the plug-in is
// treated as zero too.
int CNativeEffectParamsPanel::CountParameters() const {
    CVstEffect* effect = GetEffect();
    AEffect* instance = effect != nullptr ? effect->GetAEffect() : nullptr;
    return instance != nullptr ? std::max(instance->numParams, 0) : 0;
}

// Fits the rows to the panel's height, beginning at parameter m_first. One row is placed for each
// whole kRowHeight that fits, as long as parameters remain: with 10 parameters and m_first at 8
// there are two rows, however high the panel is. Rows belong to positions, not to parameters, so
// existing ones are reused and ExchangeRows gives them their new parameters.
void CNativeEffectParamsPanel::Layout() {
    if (GetSafeHwnd() == nullptr) return;
    const int count = CountParameters();
    CRect client;
    GetClientRect(&client);
    size_t position = 0;
    for (int y = client.top, parameter = m_first; parameter < count && client.bottom - y >= kRowHeight;
         y += kRowHeight, ++parameter, ++position) {
        const CRect want(client.left, y, client.right, y + kRowHeight);
        if (position < m_rows.size()) {
            CNativeEffectParamControls& row = *m_rows[position];
            // A row already in its place is not moved, which spares it a needless resize and
            // repaint.
            if (ChildRect(this, row) != want) row.MoveWindow(&want);
            continue;
        }
        auto row = std::make_unique<CNativeEffectParamControls>(GetEffect(), parameter);
        // When a row cannot be made the loop stops before position is advanced, so position still
        // equals the number of usable rows and the trimming below removes none of them.
        if (!row->CreateRow(want, this, kFirstRowId + 7 * static_cast<UINT>(position))) break;
        m_rows.push_back(std::move(row));
    }
    // Rows beyond the last position used are left over from a higher panel or from a place further
    // up the list.
    while (m_rows.size() > position) {
        m_rows.back()->DestroyWindow();
        m_rows.pop_back();
    }
    // Needed even when no row was added or moved, because a changed m_first makes every row stand
    // for another parameter.
    ExchangeRows();
    if (m_pScrollBar != nullptr && m_pScrollBar->GetSafeHwnd() != nullptr) {
        SCROLLINFO info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        info.nMin = 0;
        // The maximum is the last parameter's index and the page is the number of rows. With 20
        // parameters and 6 rows that is 0..19 with a page of 6, so the furthest first parameter is
        // 14. SIF_DISABLENOSCROLL keeps the bar visible, but disabled, when everything fits.
        info.nMax = std::max(count - 1, 0);
        info.nPage = static_cast<UINT>(m_rows.size());
        info.nPos = m_first;
        m_pScrollBar->SetScrollInfo(&info);
        m_pScrollBar->EnableWindow(count > 0);
    }
}

void CNativeEffectParamsPanel::ExchangeRows() {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->SetParameter(m_first + static_cast<int>(i));
        m_rows[i]->LoadData();
    }
}

// The index is not checked here; OnVScroll limits it beforehand. Layout is called, not just
// ExchangeRows, because the number of rows and the scroll bar depend on the first parameter too.
void CNativeEffectParamsPanel::SetFirstParameter(int index) {
    if (index == m_first) return;
    m_first = index;
    Layout();
}

// With m_first at 8 and six rows, parameters 8 to 13 are on view and parameter 10 is in row 2. A
// change to one out of view needs no record, since LoadData asks the effect again when it is
// scrolled in.
void CNativeEffectParamsPanel::SetParameterValue(int parameter, float value) {
    if (parameter < m_first || parameter - m_first >= static_cast<int>(m_rows.size())) return;
    m_rows[static_cast<size_t>(parameter - m_first)]->SetValue(value);
}

void CNativeEffectParamsPanel::OnSize(UINT, int, int) {
    Default();
    Layout();
}

// ---- the parameters dialog ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNativeEffectParamsDialog, CDialog)
    ON_WM_CLOSE()
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

CNativeEffectParamsDialog::CNativeEffectParamsDialog(CVstPlugin* plugin, CWnd* parent)
    : CDialog(IDD_VST_PARAMETERS, parent), m_pPlugin(plugin) {
    m_panel.SetPlugin(plugin);
    // The scroll bar has no window yet at this point; Layout tests its handle before using it.
    m_panel.SetScrollBar(&m_scrollBar);
}

void CNativeEffectParamsDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_VST_PARAMS_PLUGIN, m_pluginLabel);
    DDX_Control(pDX, IDC_VST_PARAMS_MAKER, m_makerLabel);
    DDX_Control(pDX, IDC_VST_PARAMS_PANEL, m_panel);
    DDX_Control(pDX, IDC_VST_PARAMS_SCROLL, m_scrollBar);
    DDX_Control(pDX, IDOK, m_ok);
    DDX_Control(pDX, IDCANCEL, m_cancel);
    // Loading the dialog's data also rereads the rows on view, so UpdateData(FALSE) refreshes them
    // from the plug-in.
    if (!pDX->m_bSaveAndValidate) m_panel.ExchangeRows();
}

BOOL CNativeEffectParamsDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    CVstEffect* effect = m_pPlugin != nullptr ? &m_pPlugin->GetEffect() : nullptr;
    if (effect != nullptr && effect->GetAEffect() != nullptr) {
        CString label;
        CString value;
        // The label's text from the template serves as the prefix, and the plug-in's product name
        // is put after it; the maker's label is treated the same way.
        m_pluginLabel.GetWindowText(label);
        effect->GetProductString(value);
        m_pluginLabel.SetWindowText(label + " " + value);
        value.Empty();
        m_makerLabel.GetWindowText(label);
        effect->GetVendorString(value);
        m_makerLabel.SetWindowText(label + " " + value);
    }
    m_scrollBar.SetScrollRange(0, 0);
    m_scrollBar.SetScrollPos(0);
    // Makes the first rows and sets the real scroll range. It has to follow the base class call,
    // whose data exchange attaches the panel and the scroll bar to their windows.
    m_panel.Layout();
    return TRUE;
}

void CNativeEffectParamsDialog::HideAndTell() {
    ShowWindow(SW_HIDE);
    if (m_pListener != nullptr) m_pListener->OnWindowClosed();
}

void CNativeEffectParamsDialog::OnClose() { HideAndTell(); }
// Modeless: OK and Cancel only put the dialog away; the player keeps it until it stops.
void CNativeEffectParamsDialog::OnOK() { HideAndTell(); }
void CNativeEffectParamsDialog::OnCancel() { HideAndTell(); }

void CNativeEffectParamsDialog::OnVScroll(UINT code, UINT position, CScrollBar* bar) {
    if (bar == nullptr || bar->GetSafeHwnd() != m_scrollBar.GetSafeHwnd()) return;
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    m_scrollBar.GetScrollInfo(&info);
    const int page = static_cast<int>(info.nPage);
    int result = info.nPos;
    switch (code) {
    case SB_LINEUP: result -= 1; break;
    case SB_LINEDOWN: result += 1; break;
    case SB_PAGEUP: result -= page; break;
    case SB_PAGEDOWN: result += page; break;
    case SB_TOP: result = info.nMin; break;
    // The last position that still fills the page: 19 + 1 - 6 = 14 for 20 parameters and six rows.
    case SB_BOTTOM: result = info.nMax + 1 - page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: result = static_cast<int>(static_cast<short>(position)); break;
    default: return;
    }
    // Keeps a step or a dragged thumb between the first parameter and the last full page. The
    // lower bound is applied last and so wins if the two conflict.
    result = std::max(std::min(result, info.nMax + 1 - page), info.nMin);
    // Without a change the rows are not loaded again, which would ask the plug-in for every name
    // and value on view.
    if (result == m_panel.GetFirstParameter()) return;
    m_panel.SetFirstParameter(result);
    m_scrollBar.SetScrollPos(result);
}

// Works out the controls' places for a client area of the given size and, if apply is set, moves
// them there. The panel and the scroll bar take up the change in height, the panel the change in
// width, and the buttons keep their size and stay at the bottom. If the size is too small nothing
// is moved and the answer is false; shortfall and tooLow are set in either case and tell the
// caller what to correct.
bool CNativeEffectParamsDialog::PlaceControls(int width, int height, bool apply, int* shortfall, bool* tooLow) {
    // The template's places, as the client area of the template's size has them.
    CRect templateClient(0, 0, 320, 206);
    MapDialogRect(&templateClient);
    // The third and fourth numbers are a width and a height, as in a dialog template: the panel's
    // 7 and 296 make it end at 303. MapDialogRect then turns dialog units into pixels for the
    // dialog's font.
    auto mapped = [this](int l, int t, int r, int b) {
        CRect rect(l, t, l + r, t + b);
        MapDialogRect(&rect);
        return rect;
    };
    const CRect panel0 = mapped(7, 19, 296, 160);
    const CRect bar0 = mapped(304, 19, 9, 160);
    const CRect ok0 = mapped(104, 186, 50, 14);
    const CRect cancel0 = mapped(166, 186, 50, 14);
    const CRect label0 = mapped(7, 7, 150, 8);
    // How far the wanted client area differs from the template's; negative when it is smaller.
    const int dw = width - templateClient.Width();
    const int dh = height - templateClient.Height();

    const CRect panel(panel0.left, panel0.top, panel0.right + dw, panel0.bottom + dh);
    const CRect bar(bar0.left + dw, bar0.top, bar0.right + dw, bar0.bottom + dh);
    const int gap = cancel0.left - ok0.right;
    const int pair = ok0.Width() + gap + cancel0.Width();
    // Centres the two buttons as one block. In the template's units the block is 50 + 12 + 50 =
    // 112 wide, and (320 - 112) / 2 = 104 is the OK button's place in the template.
    const int left = (width - pair) / 2;
    const CRect ok(left, ok0.top + dh, left + ok0.Width(), ok0.bottom + dh);
    const CRect cancel(ok.right + gap, ok.top, ok.right + gap + cancel0.Width(), ok.bottom);
    // The two labels share the width, one in each half, instead of keeping the template's width.
    const int middle = width / 2;
    const CRect plugin(label0.left, label0.top, middle, label0.bottom);
    const CRect maker(middle + 1, label0.top, width - label0.left, label0.bottom);

    *tooLow = panel.Height() < kLeastPanelHeight;
    *shortfall = std::max(0, pair + 2 * label0.left - width);
    // The least width is the button block with the label's margin on both sides, 112 + 2 * 7 = 126
    // in the template's units. A client area 100 units wide would be short by 26, and the caller
    // widens the window by that amount.
    if (*tooLow || *shortfall > 0) return false;
    if (apply) {
        m_pluginLabel.MoveWindow(&plugin);
        m_makerLabel.MoveWindow(&maker);
        m_panel.MoveWindow(&panel);
        m_scrollBar.MoveWindow(&bar);
        m_ok.MoveWindow(&ok);
        m_cancel.MoveWindow(&cancel);
    }
    return true;
}

// Corrects the proposed window rectangle so that the controls fit, and places them as soon as they
// do. The correction goes to the edge being dragged, so the opposite edge stays still.
void CNativeEffectParamsDialog::OnSizing(UINT edge, LPRECT proposed) {
    CRect outer;
    GetWindowRect(&outer);
    CRect client;
    GetClientRect(&client);
    // The proposed rectangle is that of the whole window, while PlaceControls wants a client size;
    // the difference is taken from the window as it is now.
    const int frameX = outer.Width() - client.Width();
    const int frameY = outer.Height() - client.Height();
    const bool topEdge = edge == kSizeTop || edge == kSizeTopLeft || edge == kSizeTopRight;
    const bool leftEdge = edge == kSizeLeft || edge == kSizeTopLeft || edge == kSizeBottomLeft;
    // A failed pass can correct height and width together, and the next pass tries the new size.
    // The limit keeps the loop finite if a correction should not be enough.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int shortfall = 0;
        bool tooLow = false;
        const int width = proposed->right - proposed->left - frameX;
        const int height = proposed->bottom - proposed->top - frameY;
        if (PlaceControls(width, height, true, &shortfall, &tooLow)) return;
        if (tooLow) {
            // Grow on the dragged edge until the panel has its least height.
            CRect templateClient(0, 0, 320, 206);
            MapDialogRect(&templateClient);
            CRect panel0(7, 19, 7 + 296, 19 + 160);
            MapDialogRect(&panel0);
            // The height of the whole window at which the panel is exactly kLeastPanelHeight high:
            // everything in the template above and below the panel, then the panel's least height,
            // then the frame.
            const int least = templateClient.Height() - panel0.Height() + kLeastPanelHeight + frameY;
            if (topEdge)
                proposed->top = proposed->bottom - least;
            else
                proposed->bottom = proposed->top + least;
        }
        if (shortfall > 0) {
            if (leftEdge)
                proposed->left -= shortfall;
            else
                proposed->right += shortfall;
        }
    }
}

// ---- the setup dialog --------------------------------------------------------------------------

namespace {
// The setup dialog constructed last, or null; GetOpenDialog hands it out.
CNativePlaybackSetupDialog* g_setupDialog = nullptr;
// Pairs of shown text and pattern, separated by bars and ended by two of them.
constexpr const char* kPluginFilter = "VST plugins (*.so)|*.so|All Files (*.*)|*.*||";
}  // namespace

BEGIN_MESSAGE_MAP(CNativePlaybackSetupDialog, CDialog)
    ON_CONTROL(LBN_SELCHANGE, IDC_VST_SETUP_LIST, OnSelChange)
    ON_BN_CLICKED(IDC_VST_SETUP_ADD, OnAdd)
    ON_BN_CLICKED(IDC_VST_SETUP_CHANGE, OnChange)
    ON_BN_CLICKED(IDC_VST_SETUP_MOVE_UP, OnMoveUp)
    ON_BN_CLICKED(IDC_VST_SETUP_MOVE_DOWN, OnMoveDown)
    ON_BN_CLICKED(IDC_VST_SETUP_REMOVE, OnRemove)
    ON_BN_CLICKED(IDC_VST_SETUP_APPLY, OnApply)
    ON_BN_CLICKED(IDC_VST_SETUP_SHOW_EDITOR, OnShowEditor)
    ON_BN_CLICKED(IDC_VST_SETUP_SHOW_PARAMETERS, OnShowParameters)
    ON_BN_CLICKED(IDC_VST_SETUP_DEFAULTS, OnDefaultPlugins)
END_MESSAGE_MAP()

CNativePlaybackSetupDialog::CNativePlaybackSetupDialog(CWnd* parent) : CDialog(IDD_VST_PLAYBACK_SETUP, parent) {
    g_setupDialog = this;
}

CNativePlaybackSetupDialog::~CNativePlaybackSetupDialog() {
    // Cleared by the dialog that is registered, so an older dialog that ends later does not wipe
    // out a newer one.
    if (g_setupDialog == this) g_setupDialog = nullptr;
}

CNativePlaybackSetupDialog* CNativePlaybackSetupDialog::GetOpenDialog() { return g_setupDialog; }

void CNativePlaybackSetupDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_VST_SETUP_LIST, m_list);
    DDX_Control(pDX, IDC_VST_SETUP_ADD, m_add);
    DDX_Control(pDX, IDC_VST_SETUP_CHANGE, m_change);
    DDX_Control(pDX, IDC_VST_SETUP_MOVE_UP, m_moveUp);
    DDX_Control(pDX, IDC_VST_SETUP_MOVE_DOWN, m_moveDown);
    DDX_Control(pDX, IDC_VST_SETUP_REMOVE, m_remove);
    DDX_Control(pDX, IDC_VST_SETUP_APPLY, m_apply);
    DDX_Control(pDX, IDC_VST_SETUP_SHOW_EDITOR, m_showEditor);
    DDX_Control(pDX, IDC_VST_SETUP_SHOW_PARAMETERS, m_showParameters);
    DDX_Check(pDX, IDC_VST_SETUP_MOD_WHEEL, m_bVelocityAsModulation);
}

BOOL CNativePlaybackSetupDialog::OnInitDialog() {
    LoadPaths();
    CDialog::OnInitDialog();
    m_bModified = false;
    // The list control is attached by the data exchange in the base class call, so filling and
    // measuring it must come after that call.
    FillList();
    UpdateButtons();
    UpdateHorizontalExtent();
    return TRUE;
}

void CNativePlaybackSetupDialog::LoadPaths() {
    m_paths = SplitLines(AppGetHiddenString(PROP_VST_PLUGIN_PATH).GetString());
}

void CNativePlaybackSetupDialog::SavePaths() {
    CString all;
    // A line feed follows the last path too, because SplitLines takes no entry from text after the
    // last line feed: a lone "/a.so" would load as an empty list.
    for (const CString& path : m_paths) all += path + "\n";
    if (IPropertiesOwner* app = GetApplicationProperties()) app->SetHiddenString(PROP_VST_PLUGIN_PATH, all);
}

void CNativePlaybackSetupDialog::FillList() {
    m_list.ResetContent();
    for (const CString& path : m_paths) m_list.AddString(path);
}

void CNativePlaybackSetupDialog::ReadList() {
    m_paths.clear();
    for (int i = 0; i < m_list.GetCount(); ++i) {
        CString text;
        m_list.GetText(i, text);
        // Empty entries can be loaded from the setting and shown in the list, but they are dropped
        // here and so are not saved again.
        if (!text.IsEmpty()) m_paths.push_back(text);
    }
}

void CNativePlaybackSetupDialog::UpdateHorizontalExtent() {
    CClientDC dc(&m_list);
    CFont* font = m_list.GetFont();
    // The texts are measured in the list's own font, since a new device context starts with
    // another one. The old font is selected again before the context is released.
    CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
    int widest = 0;
    for (int i = 0; i < m_list.GetCount(); ++i) {
        CString text;
        m_list.GetText(i, text);
        widest = std::max(widest, static_cast<int>(dc.GetTextExtent(text).cx));
    }
    if (old != nullptr) dc.SelectObject(old);
    m_horizontalExtent = widest;
    // A small margin so the last character is not flush against the border when scrolled right.
    m_list.SetHorizontalExtent(widest > 0 ? widest + 4 : 0);
}

void CNativePlaybackSetupDialog::UpdateButtons() {
    if (GetSafeHwnd() == nullptr) return;
    const int sel = m_list.GetCurSel();
    const int count = m_list.GetCount();
    CNativeSoundsPlayer* player = CNativeSoundsPlayer::GetPlayer();
    m_change.EnableWindow(sel != -1);
    // The first entry keeps its place as far as the buttons go: it can be changed but not removed
    // or moved, and the second cannot move up over it. With three entries, selecting the second
    // enables Remove and Move Down but not Move Up.
    m_remove.EnableWindow(sel > 0);
    m_moveUp.EnableWindow(sel >= 2);
    m_moveDown.EnableWindow(sel >= 1 && sel + 1 < count);
    // Applying restarts the player, so the button needs one; without a player OK still saves the
    // list.
    m_apply.EnableWindow(m_bModified && player != nullptr);
    // The player is addressed by the index in the list. After an unapplied change that index could
    // mean another plug-in, so the two buttons wait until the list has been applied.
    const bool show = player != nullptr && !m_bModified && sel != -1;
    m_showEditor.EnableWindow(show);
    m_showParameters.EnableWindow(show);
    const bool editorShown = player != nullptr && sel != -1 && player->IsEditorVisible(sel);
    const bool parametersShown = player != nullptr && sel != -1 && player->AreParametersVisible(sel);
    m_showEditor.SetWindowText(LoadText(editorShown ? IDS_VST_HIDE_EDITOR : IDS_VST_SHOW_EDITOR));
    m_showParameters.SetWindowText(LoadText(parametersShown ? IDS_VST_HIDE_PARAMETERS : IDS_VST_SHOW_PARAMETERS));
}

bool CNativePlaybackSetupDialog::ChoosePath(CString& path) {
    CFileDialog dialog(TRUE, "so", nullptr, 0, kPluginFilter, this);
    // A cancelled dialog leaves path as it was, and the callers then change nothing.
    if (dialog.DoModal() != IDOK) return false;
    path = dialog.GetPathName();
    return true;
}

void CNativePlaybackSetupDialog::OnSelChange() { UpdateButtons(); }

void CNativePlaybackSetupDialog::OnAdd() {
    CString path;
    if (!ChoosePath(path)) return;
    // Adding a plug-in again is how the user asks to try one that stopped the program.
    ClearVstPluginMark(path.GetString());
    m_list.AddString(path);
    m_bModified = true;
    UpdateHorizontalExtent();
    UpdateButtons();
}

void CNativePlaybackSetupDialog::OnChange() {
    const int sel = m_list.GetCurSel();
    if (sel == -1) return;
    CString path;
    if (!ChoosePath(path)) return;
    // As with OnAdd, choosing a path here asks for another try, so its mark and its earlier
    // reports are cleared.
    ClearVstPluginMark(path.GetString());
    // The new path goes in at the old one's index and pushes it down to sel + 1, where it is then
    // deleted. The entry is selected again because both steps disturb the selection.
    m_list.InsertString(sel, path);
    m_list.DeleteString(static_cast<UINT>(sel + 1));
    m_list.SetCurSel(sel);
    m_bModified = true;
    UpdateHorizontalExtent();
    UpdateButtons();
}

void CNativePlaybackSetupDialog::OnMoveUp() {
    const int sel = m_list.GetCurSel();
    if (sel < 1) return;
    CString text;
    m_list.GetText(sel, text);
    m_list.DeleteString(static_cast<UINT>(sel));
    m_list.InsertString(sel - 1, text);
    m_list.SetCurSel(sel - 1);
    // A new order is a change: OK must save it.
    m_bModified = true;
    UpdateButtons();
}

void CNativePlaybackSetupDialog::OnMoveDown() {
    const int sel = m_list.GetCurSel();
    if (sel < 0 || sel + 1 >= m_list.GetCount()) return;
    CString text;
    m_list.GetText(sel, text);
    m_list.DeleteString(static_cast<UINT>(sel));
    // The deletion has moved the following entry up to sel, so sel + 1 is the place after it.
    // Moving B down in A, B, C gives A, C and then A, C, B.
    m_list.InsertString(sel + 1, text);
    m_list.SetCurSel(sel + 1);
    m_bModified = true;
    UpdateButtons();
}

void CNativePlaybackSetupDialog::OnRemove() {
    const int sel = m_list.GetCurSel();
    if (sel < 0) return;
    m_list.DeleteString(static_cast<UINT>(sel));
    m_bModified = true;
    UpdateButtons();
}

void CNativePlaybackSetupDialog::OnApply() {
    // The list box is the source of truth while the dialog is open, so it is read into m_paths
    // before the setting is written, and the setting is written before the player restarts.
    ReadList();
    SavePaths();
    if (CNativeSoundsPlayer* player = CNativeSoundsPlayer::GetPlayer()) {
        // The timer is stopped before the player, so that no tick runs while the plug-ins are
        // taken down, and it is started again only if the player came up.
        player->GetEngine().StopTimer();
        player->Stop();
        if (player->Start()) player->GetEngine().StartTimer();
    }
    // Cleared whether or not the player started, as the list itself has been saved by now.
    m_bModified = false;
    UpdateButtons();
}

void CNativePlaybackSetupDialog::OnShowEditor() {
    CNativeSoundsPlayer* player = CNativeSoundsPlayer::GetPlayer();
    const int sel = m_list.GetCurSel();
    if (player == nullptr || sel == -1) return;
    if (player->IsEditorVisible(sel))
        player->HideEditor(sel);
    else
        player->ShowEditor(sel);
    // The button's caption depends on whether the editor is visible, so it is refreshed after each
    // switch.
    UpdateButtons();
}

void CNativePlaybackSetupDialog::OnShowParameters() {
    CNativeSoundsPlayer* player = CNativeSoundsPlayer::GetPlayer();
    const int sel = m_list.GetCurSel();
    if (player == nullptr || sel == -1) return;
    if (player->AreParametersVisible(sel))
        player->HideParameters(sel);
    else
        player->ShowParameters(sel);
    UpdateButtons();
}

void CNativePlaybackSetupDialog::OnDefaultPlugins() {
    std::string path = GetDefaultVstPluginPath();
    // SplitLines needs the closing line feed to see the last path. An empty default text stays
    // empty and gives an empty list.
    if (!path.empty() && path.back() != '\n') path += '\n';
    m_paths = SplitLines(path);
    FillList();
    // The defaults replace the list in the dialog alone; the setting keeps its old value until
    // Apply or OK.
    m_bModified = true;
    UpdateButtons();
}

void CNativePlaybackSetupDialog::OnOK() {
    // Saves pending changes even when there is no player and the Apply button is therefore
    // disabled.
    if (m_bModified) OnApply();
    if (m_bModified) return;
    CDialog::OnOK();
}
