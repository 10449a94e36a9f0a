// The Properties dialog (template 305): the page names of a property tree on the left and, on the
// right, the group boxes and controls of every page, made at run time from the tree's schema and
// shown one page at a time. The controls edit the items' edit copies; Apply and OK commit them
// (and a registry-backed tree writes them), Cancel drops what was not applied, "Restore default"
// loads the defaults (and the registry when asked) into the edit copies.
#pragma once

#include "app/settings/PropertyTree.h"
#include "platform/ui/Dialog.h"

#include <map>
#include <memory>
#include <vector>

class CDialogPropertiesManager;

// The rule that ties the page units (property 48) to the zoom calibration (property 49) inside the
// dialog: switching the units converts the calibration text between inches and centimetres.
class CDPMExceptionalBehavior {
public:
    explicit CDPMExceptionalBehavior(CDialogPropertiesManager* dialog) : m_pDialog(dialog) {}
    // Remembers the current units choice without converting.
    void Init();
    // Converts the calibration when the units choice differs from the one last seen.
    void OnUnitsChanged();

private:
    void Run(bool convert);

    CDialogPropertiesManager* m_pDialog;
    int m_nLastUnits = -1;
};

// What the dialog reports after every Apply: the tree, and whether a value changed. The application
// installs it to refresh the current score and to mark a document whose values changed as modified.
using PropertiesAppliedHandler = void (*)(CPropertyTree& tree, bool valuesChanged);
void SetPropertiesAppliedHandler(PropertiesAppliedHandler handler);

// Makes CPropertyTree::ShowDialog run this dialog.
void InstallPropertiesDialog();
// Runs the dialog modally over the tree (its edit copies already hold the values).
int RunPropertiesDialog(CPropertyTree& tree, CWnd* commandTarget, bool restoreReadsRegistry, int initialPage);

class CDialogPropertiesManager : public CDialog {
    DECLARE_DYNAMIC(CDialogPropertiesManager)
public:
    static constexpr UINT IDD = 305;
    static constexpr int kPageList = 2039;
    static constexpr int kTitleBar = 2040;
    static constexpr int kApply = 3;
    static constexpr int kRestoreDefault = 4;
    static constexpr int kGroupBoxId = 0xFFFF;
    static constexpr COLORREF kTitleColour = RGB(0, 0, 128);

    CDialogPropertiesManager(bool restoreReadsRegistry, int initialPage, CWnd* pParentWnd = nullptr);
    ~CDialogPropertiesManager() override;

    bool m_bRestoreReadsRegistry;
    int m_nInitialPage;
    CPropertyTree* m_pTree = nullptr;
    CWnd* m_pCommandTarget = nullptr;
    std::map<int, std::unique_ptr<CPropertyItem>>* m_pItems = nullptr;
    CString m_strCaption;
    CFont m_controlFont;
    CDPMExceptionalBehavior m_exceptional;
    CListBox m_pageList;

    // Commits the controls: edit copies read back, values := edit copies, the registry written
    // (registry-backed trees), the applied handler told, the main window repainted.
    // False (the dialog stays as it is) when a control's text does not convert.
    bool Apply();
    // The list index of the page shown.
    int GetCurrentPage() const;
    // Shows the page at the list index and hides the others.
    void ShowPage(int index);
    // Refreshes the value displays (colour swatches, filled labels, string texts).
    void UpdateDisplays();
    // The windows made for an item (its controls in creation order, with the buttons, spin buttons and
    // value labels beside them).
    const std::vector<CWnd*>& WindowsOf(const CPropertyItem* item) const;
    // The group boxes made for a group.
    const std::vector<CWnd*>& GroupBoxesOf(const CPropertySchemaGroup* group) const;
    // The page a list index shows, or null.
    CPropertySchemaPage* PageAt(int index) const;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    void OnPageChange();
    void OnSpinDelta(UINT id, NMHDR* pNotify, LRESULT* pResult);
    void OnCommandId(UINT id);
    void OnUnitsChange();
    void OnPaint();
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    DECLARE_MESSAGE_MAP()

private:
    void CreateControls();
    void CreateItemControls(CPropertyItem& item, const CPoint& origin);
    void FillPageList();
    void DestroyControls();
    void RestoreDefault();
    void PushButtonClicked(CPropertyItem& item);
    void SendItemCommand(CPropertyItem& item);
    // The item whose control has this window id (a radio button's id is its item's id plus its
    // value), or null.
    CPropertyItem* ItemOfControl(int id, const CPropertyControl** control = nullptr) const;
    CWnd* Track(std::vector<CWnd*>& list, std::unique_ptr<CWnd> window);
    void RefreshSliderLabel(const CPropertyItem& item, const CPropertyControl& control);

    std::vector<std::unique_ptr<CWnd>> m_windows;  // every window made, in creation order
    std::map<const CPropertyItem*, std::vector<CWnd*>> m_itemWindows;
    std::map<const CPropertySchemaGroup*, std::vector<CWnd*>> m_groupBoxes;
    std::map<int, std::pair<const CPropertyItem*, const CPropertyControl*>> m_controlsById;
};
