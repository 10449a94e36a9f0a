// The metronome tempo dialog: a beat unit (eighth, quarter, dotted quarter, half) and 30 to 200
// beats per minute on a slider and a spin edit, with a live preview of the mark drawn in the
// music font. Serves the document's default tempo and the properties of a metronome mark.
#pragma once

#include "ui/elementdlg/DialogHelpers.h"

// The preview: draws "note = number" with the music font, off screen, in one copy.
class CTempoCtrl : public CStatic {
public:
    // The mark's left end and its baseline's distance from the bottom.
    static constexpr int kMarkLeft = 10;
    static constexpr int kMarkAboveBottom = 20;

    // The preview on a surface of this size (the client area less one pixel on each side).
    void Draw(CDC& dc, int width, int height) const;

    int m_nNoteValue = 4;
    int m_nDots = 0;
    int m_nTempo = 120;
    COLORREF m_textColor = 0;

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};

class CTempoDlg : public CElementDialog {
    DECLARE_DYNAMIC(CTempoDlg)
public:
    static constexpr UINT IDD = 171;
    static constexpr int kPreview = 1088;
    static constexpr int kSlider = 1169;
    static constexpr int kSpin = 1168;
    static constexpr int kTempo = 1152;
    static constexpr int kBaseNote = 1136;
    static constexpr int kVisibility = 1040;
    static constexpr int kMinTempo = 30;
    static constexpr int kMaxTempo = 200;

    explicit CTempoDlg(CWnd* pParentWnd = nullptr);

    // Item data of the base-note list: dots x 256 + note value code.
    static constexpr int kBaseNoteData[4] = {5, 4, 256 + 4, 3};

    void UpdatePreview();
    const CTempoCtrl& Preview() const { return m_preview; }

    int m_nNoteValue = 4;
    int m_nDots = 0;
    int m_nTempo = 120;
    bool m_bVisible = true;
    bool m_bReady = false;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnTempoChange();
    void OnBaseNoteChange();
    DECLARE_MESSAGE_MAP()

private:
    int TempoInEdit() const;

    CTempoCtrl m_preview;
};
