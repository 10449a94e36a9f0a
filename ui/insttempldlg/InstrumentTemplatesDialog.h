// The instrument templates dialog: a copy of a score's instrument template list edited as an
// owner-drawn table (name, abbreviation, instrument, transposition) with a column of voice-colour
// swatches beside it. Cells are edited in place by an edit field or a drop-down list laid over the
// cell. The dialog also picks a template: after OK, GetPickedName gives the row selected then.
//
// The caller copies a list into m_templates, may set m_startWithAdd, runs the dialog and after OK
// takes m_templates (the swatch colours are written into it at OK).
#pragma once

#include "library/data/InstrumentTemplates.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

class CInstrumentTemplatesDialog;

// The table rows; each item's data is the row's colour (no strings are kept).
class CVoiceColorsListBox : public CListBox {
    DECLARE_DYNAMIC(CVoiceColorsListBox)
public:
    CInstrumentTemplatesDialog* m_owner = nullptr;

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The swatch column to the left of the table: one box of each visible row's colour.
class CVoiceColorsStatic : public CStatic {
    DECLARE_DYNAMIC(CVoiceColorsStatic)
public:
    CInstrumentTemplatesDialog* m_owner = nullptr;

    // The swatches and the sunken edge into a DC covering the client area.
    void Draw(CDC& dc) const;

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CInstrumentTemplatesDialog : public CDialog {
    DECLARE_DYNAMIC(CInstrumentTemplatesDialog)
public:
    static constexpr UINT kTemplate = 137;

    static constexpr int kList = 1120;
    static constexpr int kSwatches = 1088;
    static constexpr int kHeaders[4] = {1172, 2119, 2120, 2121};
    static constexpr int kInstrumentSet = 1138;
    static constexpr int kDrumSet = 1143;
    static constexpr int kTextEditor = 1153;
    static constexpr int kProgramEditor = 1137;
    static constexpr int kDrumEditor = 1144;
    static constexpr int kTransposeEditor = 1142;
    static constexpr int kDrumSetLabel = 1089;
    static constexpr int kAdd = 1025;
    static constexpr int kDefault = 1026;
    static constexpr int kResetDefault = 1027;
    static constexpr int kInstrumentSettings = 1035;
    static constexpr int kSaveAsDefault = 1168;

    // The cell boundaries of a row in dialog units from its left end.
    static constexpr int kColumnStarts[4] = {0, 85, 125, 203};
    enum Column { kNameColumn, kAbbreviationColumn, kInstrumentColumn, kTransposeColumn };

    // The working list: read from the two template files, then overwritten by the caller.
    explicit CInstrumentTemplatesDialog(CWnd* parent = nullptr);

    // The picked flag; when set, name is the name of the row selected at OK.
    bool GetPickedName(CString& name) const;

    CInstrumentTemplateList m_templates;
    bool m_startWithAdd = false;
    int m_initialRow = 0;

    // The table's parts, for its rows and swatches.
    CVoiceColorsListBox& GetList() { return m_list; }
    CVoiceColorsStatic& GetSwatches() { return m_swatches; }
    // The column being edited, or -1.
    int GetEditColumn() const { return m_editColumn; }
    // The left edges of the four columns in the list's client coordinates (from the headers).
    void GetColumnLefts(int lefts[4]) const;
    // The row beside a point of the swatch column (static client coordinates), or -1.
    int SwatchRowAt(CPoint point) const;
    // The editor's rectangle (dialog client coordinates) over the cell of the selected row at a point
    // of the list, or of the given column when the point is null; answers the column, -1 without a
    // selected row.
    int GetListCellRect(const CPoint* listPoint, int column, CRect& editor) const;

    // Mouse input the table and the swatches pass on.
    void OnListButtonDown(CPoint listPoint);
    void OnSwatchClick(CPoint point);
    void OnSwatchDoubleClick(CPoint point);
    void OnTableScrolled();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    void OnInstrumentSetChange();
    void OnDrumSetChange();
    void OnListSelChange();
    void OnAdd();
    void OnDefault();
    void OnResetDefault();
    void OnInstrumentSettings();
    DECLARE_MESSAGE_MAP()

private:
    void FillRows(bool keepColors);
    void FillProgramEditor();
    void FillDrumEditor();
    bool StartEdit(const CPoint* listPoint, int column);
    void EndEdit(bool commit);
    CWnd* EditorOf(int column, int row);
    void EnableAdd();
    void AfterReload();
    // Saves the working list as the user's default; a file that cannot be written is reported.
    void SaveUserDefault();

    CVoiceColorsListBox m_list;
    CVoiceColorsStatic m_swatches;
    CComboBox m_instrumentSet;
    CComboBox m_drumSet;
    CEdit m_textEditor;
    CComboBox m_programEditor;
    CComboBox m_drumEditor;
    CComboBox m_transposeEditor;
    CBrush m_listBrush;
    int m_editColumn = -1;
    int m_editRow = -1;
    int m_editTop = 0;
    bool m_picked = false;
    CString m_pickedName;
};
