// The windows of the VST chain: the popup that holds a plug-in's own editor (CVstEditorWnd), the
// modeless parameters dialog of one plug-in (CNativeEffectParamsDialog, a panel of rows, one row of
// controls per shown parameter) and the modal setup dialog that edits the list of plug-in paths
// (CNativePlaybackSetupDialog). The editor windows and parameter dialogs belong to the player and
// tell it through CVstWndListener when the user closes them (they are only hidden).
#pragma once

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "playback/vst/VstEffect.h"

#include <memory>
#include <vector>

class CVstPlugin;

class CVstWndListener {
public:
    virtual ~CVstWndListener() = default;
    virtual void OnWindowClosed() = 0;
};

// Messages the player posts to an editor window from the render thread, so that their window
// work runs on the thread that owns the windows.
// wParam parameter index, lParam the value's float bits.
constexpr UINT WM_VST_AUTOMATE = WM_APP + 0x410;
// wParam width, lParam height.
constexpr UINT WM_VST_SIZE_WINDOW = WM_APP + 0x411;

// Gives the window the outer size width x height, then grows it by what the frame takes, so that its
// client area becomes width x height; the top-left corner stays.
void SizeWindowToClient(CWnd* window, int width, int height);

class CVstEditorWnd : public CDialog {
public:
    CVstEditorWnd();
    ~CVstEditorWnd() override;

    // Creates the window (template 354) with the parent, sized to the rectangle (800 x 400 where it
    // has no width or height), and hands it to the plug-in's editor; false without an editor state
    // or when either step fails. The window stays hidden.
    bool CreateEditor(CVstEffectEditor* editor, const CRect& rect, CWnd* parent);
    void SetListener(CVstWndListener* listener) { m_pListener = listener; }
    CVstEffectEditor* GetEditor() const { return m_pEditor; }
    // The window as the plug-in's editor state sees it.
    IVstEditorWindow* GetEditorWindow() { return &m_seam; }

protected:
    void OnClose();
    void OnCancel() override;
    void OnOK() override;
    void OnDestroy();
    LRESULT OnAutomateMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnSizeWindowMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    class CSeam : public IVstEditorWindow {
    public:
        explicit CSeam(CVstEditorWnd* owner) : m_owner(owner) {}
        void* GetNativeHandle() const override;
        CRect GetWindowRect() const override;
        CSize GetClientSize() const override;
        bool MoveWindow(int x, int y, int width, int height) override;

    private:
        CVstEditorWnd* m_owner;
    };
    void HideAndTell();

    CVstEffectEditor* m_pEditor = nullptr;  // not owned
    CVstWndListener* m_pListener = nullptr;
    CSeam m_seam{this};
};

// One row of the parameters dialog: name, minimum, slider (0 to 100), maximum, value box, unit.
class CNativeEffectParamControls : public CStatic {
public:
    CNativeEffectParamControls(CVstEffect* effect, int parameter) : m_pEffect(effect), m_parameter(parameter) {}

    // Creates the row as a visible child with the id; its children take the next six ids.
    BOOL CreateRow(const CRect& rect, CWnd* parent, UINT id);
    // The children's rectangles for a row of width x height, in child order.
    static std::vector<CRect> ComputeLayout(int width, int height);
    void SetParameter(int parameter) { m_parameter = parameter; }
    int GetParameter() const { return m_parameter; }
    // Loads the parameter's name, value, texts and bounds into the controls.
    void LoadData();
    // The slider at value x 100 and the value box at the plug-in's display text.
    void SetValue(float value);

    CStatic& NameLabel() { return m_name; }
    CStatic& MinimumLabel() { return m_minimum; }
    CSliderCtrl& Slider() { return m_slider; }
    CStatic& MaximumLabel() { return m_maximum; }
    CEdit& ValueBox() { return m_value; }
    CStatic& UnitLabel() { return m_unit; }

    // Moves the slider as its scroll code asks and sets the parameter from it.
    void OnHScroll(UINT code, UINT position, CScrollBar* bar);

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void ShowDisplay();

    CStatic m_name;
    CStatic m_minimum;
    CSliderCtrl m_slider;
    CStatic m_maximum;
    CEdit m_value;
    CStatic m_unit;
    CVstEffect* m_pEffect;
    int m_parameter;
};

// The rows of the parameters dialog: as many as fit 24 pixels each, from the first shown parameter.
class CNativeEffectParamsPanel : public CStatic {
public:
    static constexpr int kRowHeight = 24;
    static constexpr UINT kFirstRowId = 20000;

    void SetPlugin(CVstPlugin* plugin) { m_pPlugin = plugin; }
    void SetScrollBar(CScrollBar* bar) { m_pScrollBar = bar; }
    void Layout();
    void SetFirstParameter(int index);
    int GetFirstParameter() const { return m_first; }
    void SetParameterValue(int parameter, float value);
    // Each row's parameter becomes first + its position; then the rows load their data.
    void ExchangeRows();
    const std::vector<std::unique_ptr<CNativeEffectParamControls>>& GetRows() const { return m_rows; }

protected:
    void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    int CountParameters() const;
    CVstEffect* GetEffect() const;

    std::vector<std::unique_ptr<CNativeEffectParamControls>> m_rows;
    CVstPlugin* m_pPlugin = nullptr;  // not owned
    CScrollBar* m_pScrollBar = nullptr;
    int m_first = 0;
};

class CNativeEffectParamsDialog : public CDialog {
public:
    explicit CNativeEffectParamsDialog(CVstPlugin* plugin, CWnd* parent = nullptr);

    void SetListener(CVstWndListener* listener) { m_pListener = listener; }
    void SetParameterValue(int parameter, float value) { m_panel.SetParameterValue(parameter, value); }
    // The layout after the window edge was dragged to the proposed outer rectangle (which is corrected
    // when the panel would be too low or the buttons would not fit).
    void OnSizing(UINT edge, LPRECT rect);

    CNativeEffectParamsPanel& GetPanel() { return m_panel; }
    CScrollBar& GetScrollBar() { return m_scrollBar; }
    CStatic& PluginLabel() { return m_pluginLabel; }
    CStatic& MakerLabel() { return m_makerLabel; }
    void OnVScroll(UINT code, UINT position, CScrollBar* bar);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnClose();
    void OnOK() override;
    void OnCancel() override;
    DECLARE_MESSAGE_MAP()

private:
    // Places the controls for a client area of that size; false when the panel would be lower than
    // its least height, or the buttons would leave the area by *shortfall pixels.
    bool PlaceControls(int width, int height, bool apply, int* shortfall, bool* tooLow);
    void HideAndTell();

    CStatic m_pluginLabel;
    CStatic m_makerLabel;
    CNativeEffectParamsPanel m_panel;
    CScrollBar m_scrollBar;
    CButton m_ok;
    CButton m_cancel;
    CVstPlugin* m_pPlugin;  // not owned
    CVstWndListener* m_pListener = nullptr;
};

// The modal setup dialog of the plug-in list (setting 1824).
class CNativePlaybackSetupDialog : public CDialog {
public:
    explicit CNativePlaybackSetupDialog(CWnd* parent = nullptr);
    ~CNativePlaybackSetupDialog() override;

    // The dialog while it exists (null otherwise).
    static CNativePlaybackSetupDialog* GetOpenDialog();

    void UpdateButtons();
    bool IsModified() const { return m_bModified; }
    const std::vector<CString>& GetPaths() const { return m_paths; }
    int GetHorizontalExtent() const { return m_horizontalExtent; }

    // "Use Mod Wheel Controller for Velocity", exchanged with the check box.
    int m_bVelocityAsModulation = 0;

    void OnSelChange();
    void OnAdd();
    void OnChange();
    void OnMoveUp();
    void OnMoveDown();
    void OnRemove();
    void OnApply();
    void OnShowEditor();
    void OnShowParameters();
    void OnDefaultPlugins();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()

private:
    void LoadPaths();
    void SavePaths();
    void FillList();
    void ReadList();
    void UpdateHorizontalExtent();
    bool ChoosePath(CString& path);

    std::vector<CString> m_paths;
    CListBox m_list;
    CButton m_add;
    CButton m_change;
    CButton m_moveUp;
    CButton m_moveDown;
    CButton m_remove;
    CButton m_apply;
    CButton m_showEditor;
    CButton m_showParameters;
    bool m_bModified = false;
    int m_horizontalExtent = 0;
};
