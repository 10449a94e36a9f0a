// The guitar chord dialog: the chord's label, its diagram picked from the guitar chord library
// (browsed by slider and index), the library's upkeep (delete, reorder, primary, file commands),
// the chord's display mode and the score's chord scale. It works on a working chord element and
// its own library; the opener applies the working chord after OK.
#pragma once

#include "library/data/GuitarChordLibrary.h"
#include "library/guitar/GuchLabelControls.h"
#include "library/guitar/GuchToolTips.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialog.h"
#include "score/elements/GuitarChordChunk.h"

#include <vector>

// The program-wide last chord of the dialog. Start-up marks it "undefined" (its augmentation);
// editing a chord symbol clears the mark; closing the dialog copies the working chord into it.
CGuitarChordChunk& LastGuitarChord();
constexpr const char* kLastGuitarChordMarker = "undefined";
void MarkLastGuitarChordUndefined();
bool IsLastGuitarChordUndefined();
void ClearLastGuitarChordMarker();

// Copies a chord element's placement, display mode, record, settings link, flags and scale.
void CopyChordElement(CGuitarChordChunk& target, const CGuitarChordChunk& source);

// Who edits the diagram with the mouse on a preview (points in the preview's client area).
class IGuchPreviewMouse {
public:
    virtual ~IGuchPreviewMouse() = default;
    virtual void OnPreviewButtonDown(CPoint point) = 0;
    virtual void OnPreviewMove(CPoint point) = 0;
    virtual void OnPreviewButtonUp(CPoint point) = 0;
    virtual void OnPreviewRightDown(CPoint point) = 0;
    // TRUE when it set the cursor.
    virtual BOOL OnPreviewSetCursor() = 0;
};

// The diagram preview: the chord drawn off screen and copied to the control; without a chord the
// control's own text. Keeps the string and fret-line positions of its last painting.
class CGuchCtrl : public CStatic {
public:
    static constexpr COLORREF kGridColor = 0x800000;
    static constexpr COLORREF kMarkColor = 0x000080;
    static constexpr int kLeftOfDiagram = 9;

    void SetChord(const CGuitarChordChunk* chord);
    const CGuitarChordChunk* GetChord() const { return m_chord; }
    // Draws the chord on a surface of this size (the client area less one unit on each side).
    void Draw(CDC& dc, int width, int height);
    const std::vector<int>& GetStringXs() const { return m_stringXs; }
    const std::vector<int>& GetFretYs() const { return m_fretYs; }
    void SetMouse(IGuchPreviewMouse* mouse) { m_mouse = mouse; }

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnLButtonDown(UINT nFlags, CPoint point);
    // A second quick press of either button is a press like any other.
    void OnLButtonDblClk(UINT nFlags, CPoint point) { OnLButtonDown(nFlags, point); }
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnRButtonDblClk(UINT nFlags, CPoint point) { OnRButtonDown(nFlags, point); }
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()

private:
    IGuchPreviewMouse* m_mouse = nullptr;
    const CGuitarChordChunk* m_chord = nullptr;
    std::vector<int> m_stringXs;
    std::vector<int> m_fretYs;
};

// The "Ready" pop-up: shown for a while, then gone by itself.
class CGuchPopupDlg : public CDialog {
public:
    static constexpr UINT IDD = 214;
    static constexpr UINT_PTR kTimer = 18;
    CGuchPopupDlg(int milliseconds, CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    int m_delay;
    CBitmap m_picture;
};

// Shows the "Ready" pop-up for the time, limited to 100..5000 ms.
void ShowReadyPopup(int milliseconds, CWnd* parent = nullptr);

// Library management: export, import, reset to the program's library, clear.
class CGuchAdvancedDlg : public CDialog {
public:
    static constexpr UINT IDD = 213;
    static constexpr UINT IDR_FILTER = 72;
    enum Result { NONE = 0, EXPORTED = 1, IMPORTED = 2, RESET = 3, CLEARED = 4 };
    CGuchAdvancedDlg(CGuchLibrary& library, CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnExport();
    void OnImport();
    void OnReset();
    void OnClear();
    DECLARE_MESSAGE_MAP()

private:
    CString Filter() const;
    CGuchLibrary& m_library;
    CBitmap m_pictures[4];
    int m_result = NONE;
};

class CGuchMainDlg : public CDialog, public CGuchLabelControls {
public:
    static constexpr UINT IDD = 210;
    static constexpr int kDisplay = 1141;
    static constexpr int kSlider = 1168;
    static constexpr int kPreviewCtrl = 1088;
    static constexpr int kAdd = 1029;
    static constexpr int kChange = 1024;
    static constexpr int kDelete = 1025;
    static constexpr int kReorder = 1027;
    static constexpr int kPrimary = 1045;
    static constexpr int kFile = 1026;
    static constexpr int kIndexLabel = 1089;
    static constexpr int kIndex = 1153;
    static constexpr int kIndexSpin = 1169;
    static constexpr int kCount = 1090;
    static constexpr int kScale = 1154;
    static constexpr int kScaleSpin = 1170;
    static constexpr int kReadyMilliseconds = 500;

    explicit CGuchMainDlg(CWnd* parent = nullptr);

    // The working chord: set by the caller before DoModal, read afterwards.
    CGuitarChordChunk m_chord;
    CGuchLibrary& GetLibrary() { return m_library; }
    int GetCurrent() const { return m_current; }
    // The score's chord scale was changed (at once, also on Cancel): the opener marks the
    // document modified.
    bool IsScaleChanged() const { return m_scaleChanged; }
    const CGuchCtrl& GetPreview() const { return m_preview; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Answers the tool tips' requests for the texts of the library's buttons and fields.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnIndexChange();
    void OnScaleChange();
    void OnDisplayChange();
    void OnAdd();
    void OnChange();
    void OnDelete();
    void OnReorder();
    void OnPrimary();
    void OnFile();
    DECLARE_MESSAGE_MAP()

    CWnd* GetLabelHost() const override { return const_cast<CGuchMainDlg*>(this); }
    CGuitarChordChunk* GetLabelChord() const override { return const_cast<CGuitarChordChunk*>(&m_chord); }
    void OnLabelChanged() override;
    void OnLongFormClicked(bool checked) override;

private:
    bool HasCurrent() const { return m_current >= 0 && m_current < m_library.GetSize(); }
    void ShowEntry();
    void TakeCurrentEntry();
    void UpdateCount();
    void UpdateButtons();
    void UpdateSlider();
    void UpdateIndexField();
    void UpdatePreview();
    void SetModified() { m_library.SetState(CGuchLibrary::kStateModified, CGuchLibrary::kStateModified); }
    void Close(int result);
    void RefreshAll();
    void TakeSheetChord(const CGuitarChordChunk& chord);

    CGuchLibrary m_library;
    int m_current = -1;
    bool m_echo = false;
    bool m_ready = false;
    bool m_scaleChanged = false;
    bool m_scaleEcho = false;
    CGuchCtrl m_preview;
    CSliderCtrl m_slider;
    CComboBox m_display;
    CSpinButtonCtrl m_indexSpin;
    CSpinButtonCtrl m_scaleSpin;
    CGuchToolTips m_tips;
};
