// The chord edit sheet: the "Label" page (when chords are added to the library) and the "Frets"
// page, on which the diagram is drawn with the mouse on the preview: string marks, muted strings
// and barres dragged across strings; a right click empties a string. The pages share the current
// chord, the current tool and the fret clipboard, which outlive a sheet.
#pragma once

#include "library/data/GuitarChordLibrary.h"
#include "library/guitar/GuchLabelControls.h"
#include "library/guitar/GuchMainDlg.h"
#include "library/guitar/GuchToolTips.h"
#include "platform/ui/BitmapButton.h"
#include "platform/ui/PropertySheet.h"

constexpr UINT WM_GUCH_CHORD_CHANGED = WM_USER + 256;

// The tools of the preview.
constexpr int kGuchToolString = 1024;
constexpr int kGuchToolMute = 1025;
constexpr int kGuchToolBarre = 1026;
constexpr UINT kGuchDragCursor = 1039;

// The fret clipboard: only the diagram's layout, base fret and string values are kept; filled
// while the layout is not 0.
class CGuchClipboard {
public:
    void Copy(const CGuitarChunkData& chord);
    // The diagram into the chord; false (nothing changed) while the clipboard is empty.
    bool Paste(CGuitarChunkData& chord) const;
    bool IsFilled() const { return m_diagram.diagramSize != 0; }
    void Clear() { m_diagram = CGuitarChunkData(); }

private:
    CGuitarChunkData m_diagram;
};
CGuchClipboard& GuitarChordClipboard();

// The editing state the pages share.
int GetGuchTool();
CGuitarChordChunk* GetGuchCurrentChord();

// A bitmap button whose pictures are mapped to the button colours and which takes their size;
// ids of 0 are skipped.
class CMappedBitmapButton : public CBitmapButton {
public:
    BOOL LoadMappedBitmaps(UINT up, UINT down, UINT focus = 0, UINT disabled = 0);
};

class CGuchEditSheet;

// A page of the sheet: its preview turns mouse clicks into diagram edits.
class CGuchTabDlg : public CPropertyPage, public IGuchPreviewMouse {
public:
    static constexpr int kPreviewCtrl = 1088;
    CGuchTabDlg(UINT idd, UINT caption);

    // The string and fret line under a point of the preview's client area, from the positions
    // the preview stored when it last painted; false without them.
    bool HitTest(CPoint point, int& string, int& fret) const;
    virtual void SelectTool(int tool);
    const CGuchCtrl& GetPreview() const { return m_preview; }
    int GetBarreStart() const { return m_barreStart; }

    // Mouse on the preview (client coordinates of the preview).
    void OnPreviewButtonDown(CPoint point) override;
    void OnPreviewMove(CPoint point) override;
    void OnPreviewButtonUp(CPoint point) override;
    void OnPreviewRightDown(CPoint point) override;
    BOOL OnPreviewSetCursor() override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void OnSize(UINT nType, int cx, int cy);
    void OnToolCommand(UINT id);
    DECLARE_MESSAGE_MAP()

    void Changed();
    void Repaint();

    CGuchCtrl m_preview;
    int m_barreStart = -1;
};

class CGuchFretsDlg : public CGuchTabDlg {
public:
    static constexpr UINT IDD = 211;
    static constexpr int kLayout = 1136;
    static constexpr int kPosition = 1137;
    static constexpr int kClear = 1027;
    static constexpr int kCopy = 1028;
    static constexpr int kPaste = 1029;
    static constexpr int kLabelPreview = 1152;
    static constexpr BYTE kLayouts[16] = {0x64, 0x65, 0x66, 0x67, 0x45, 0x46, 0x47, 0x55,
                                          0x56, 0x57, 0x75, 0x76, 0x77, 0x85, 0x86, 0x87};
    static constexpr int kBaseFrets[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
    CGuchFretsDlg();
    void SelectTool(int tool) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void OnLayoutChange();
    void OnPositionChange();
    void OnClear();
    void OnCopy();
    void OnPaste();
    // Answers the tool tips' requests for the texts of the tool buttons.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    DECLARE_MESSAGE_MAP()

private:
    void SelectLists();
    void UpdateLabelText();
    CComboBox m_layout;
    CComboBox m_position;
    CMappedBitmapButton m_buttons[6];
    CBitmap m_picture;
    CGuchToolTips m_tips;
};

class CGuchLabelDlg : public CGuchTabDlg, public CGuchLabelControls {
public:
    static constexpr UINT IDD = 212;
    CGuchLabelDlg();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CWnd* GetLabelHost() const override { return const_cast<CGuchLabelDlg*>(this); }
    CGuitarChordChunk* GetLabelChord() const override { return GetGuchCurrentChord(); }
    void OnLabelChanged() override;
    void OnLongFormClicked(bool checked) override;

private:
    bool m_ready = false;
};

class CGuchEditSheet : public CPropertySheet {
public:
    static constexpr UINT IDS_ADD_CAPTION = 102;
    static constexpr UINT IDS_CHANGE_CAPTION = 103;
    static constexpr UINT IDS_SECOND_DIAGRAM = 104;
    static constexpr UINT IDS_ADD = 24726;
    static constexpr UINT IDS_DONE = 24727;
    // With a library: add mode (label and frets pages, OK adds); without: change mode.
    CGuchEditSheet(UINT caption, CWnd* parent, UINT startPage, CGuchLibrary* library);
    ~CGuchEditSheet() override;
    INT_PTR DoModal() override;

    // The sheet's chord: set before DoModal, read afterwards.
    CGuitarChordChunk m_chord;
    bool IsAddMode() const { return m_library != nullptr; }
    CGuchFretsDlg& GetFretsPage() { return m_frets; }
    CGuchLabelDlg& GetLabelPage() { return m_label; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSize(UINT nType, int cx, int cy);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    LRESULT OnChordChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void OnAddChord();
    void UpdateAddState();

    CGuchLibrary* m_library;
    CGuchLabelDlg m_label;
    CGuchFretsDlg m_frets;
    CSize m_minimum;
    CSize m_tabMargin;   // distances of the tab control to the right and bottom edges
    CSize m_pageMargin;
    CPoint m_okOffset;   // OK and Cancel from the bottom-right corner
    CPoint m_cancelOffset;
    CGuitarChordChunk* m_previousCurrent = nullptr;
};
