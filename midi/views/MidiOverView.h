// CMidiOverView: one part of the song as a grid of tracks by measures; each cell draws the notes
// of a track's measure as bars on the pitch range of that track. Marked events go through the
// shared edit commands; a label click marks a whole track.
#pragma once

#include "midi/views/MidiViewBase.h"

#include <vector>

// Command ids of the overview.
constexpr UINT ID_MIDI_SHOW_TRACK_ZERO = 32940;
constexpr UINT ID_MIDI_NEXT_PAGE = 32808;
constexpr UINT ID_MIDI_PREVIOUS_PAGE = 32807;
constexpr UINT ID_MIDI_DELETE_TRACK = 22460;

// Menu texts of the overview's commands.
constexpr const char* MIDI_SHOW_TRACK_ZERO_TEXT = "Show &Track 0";
constexpr const char* MIDI_NEXT_PAGE_TEXT = "Activate next page\nNext page";
constexpr const char* MIDI_PREVIOUS_PAGE_TEXT = "Activate previous page\nPrevious page";
constexpr const char* MIDI_DELETE_TRACK_TEXT = "Delete Track\nDelete Track";

class CMidiOverView : public CMidiViewBase {
    DECLARE_DYNCREATE(CMidiOverView)
public:
    // The pitch scale of one row: units per semitone and the shown key range.
    struct RowPitch {
        double scale = 16.0;
        int low = -2;
        int high = 14;
    };
    static constexpr int kRowUnits = 256;
    static constexpr int kMinHalfHeight = 3;

    CMidiOverView();

    int GetFirstRow() const override { return m_showFirstTrack ? 0 : 1; }
    int GetRowEnd() const override;
    int GetRowLabelUnits() const override { return 128; }
    int GetRowHeight(int) const override { return kRowUnits; }
    CMidiObject* GetRowMeasure(CMidiSystem* system, int row) const override;
    CString GetItemTipText(CMidiRect* item) const override;
    void FillMeasureRect(CMidiMeasureRect& block, CMidiObject* object, int row) override;
    void RebuildLayout() override;
    void DrawRowLabel(CDC* dc, int y1, int y2, int row) override;
    void EndBand(const CRect& band) override;
    void OnMidiUpdate(CView* sender, LPARAM hint, const CMidiHint* object) override;
    void SetPart(CMidiPart* part) override;

    bool IsFirstTrackShown() const { return m_showFirstTrack; }
    const std::vector<RowPitch>& GetRowPitches() const { return m_rowPitch; }
    // The track of the single marked shown row; null with none or several.
    CMidiTrack* FindSingleMarkedTrack() const;

    // Commands.
    void OnShowTrackZero();
    void OnUpdateShowTrackZero(CCmdUI* pCmdUI);
    void OnNextPage();
    void OnUpdateNextPage(CCmdUI* pCmdUI);
    void OnPreviousPage();
    void OnUpdatePreviousPage(CCmdUI* pCmdUI);
    void OnDeleteTrack();
    void OnUpdateDeleteTrack(CCmdUI* pCmdUI);

    // Row labels: a release marks the track, a double click opens its piano roll, a right
    // release its track dialog.
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnRButtonUp(UINT nFlags, CPoint point);

private:
    // The track whose row label is at the client point; null elsewhere.
    CMidiTrack* LabelTrackAt(CPoint point) const;
    void MarkOnlyTrack(CMidiTrack* track);

    bool m_showFirstTrack = false;
    std::vector<RowPitch> m_rowPitch;

    DECLARE_MESSAGE_MAP()
};
