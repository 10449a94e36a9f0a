// CMidiControllersView: the lower pane of the piano-roll frame. Over the roll's time axis it shows
// one lane of one track, chosen in a drop-down list in its top-left corner: the notes' velocities as
// bars at their starts, the song's tempo or one controller as a step line, with a value scale in the
// left band. In notated time mode a left drag draws a stroke of new values, one undoable action.
#pragma once

#include "midi/views/MidiPickers.h"
#include "midi/views/MidiViews.h"

#include <vector>

class CMidiMeasure;

constexpr UINT ID_MIDI_LANE_CHOOSER = 32972;

// The lanes: velocity, tempo, then controller n - 1 for lane n (2..128).
constexpr int MIDI_LANE_VELOCITY = 0;
constexpr int MIDI_LANE_TEMPO = 1;
constexpr int MIDI_LANE_COUNT = 129;

// The lanes' pens: 3 pixels wide.
constexpr COLORREF MIDI_LANE_VELOCITY_COLOUR = 0x00AA00;
constexpr COLORREF MIDI_LANE_STEP_COLOUR = 0x0080FF;

// Undo labels of the value strokes.
constexpr UINT MIDI_LABEL_STROKE_VELOCITY = 44143;
constexpr UINT MIDI_LABEL_STROKE_CONTROLLER = 44147;
constexpr UINT MIDI_LABEL_STROKE_TEMPO = 44149;

// An item of a lane: the view draws the lanes from the items' rectangles, the items nothing.
class CMidiControllerRect : public CMidiRect {
public:
    using CMidiRect::CMidiRect;
    void Draw(CDC*, double, double, int) override {}
};

class CMidiControllersView : public CMidiTrackGridView {
    DECLARE_DYNCREATE(CMidiControllersView)
public:
    static constexpr int kUnits = 128;

    CMidiControllersView();

    int GetRowEnd() const override { return 1; }
    int GetRowLabelUnits() const override { return kUnits; }
    int GetRowHeight(int) const override { return kUnits; }
    CMidiObject* GetRowMeasure(CMidiSystem* system, int row) const override;
    void FillMeasureRect(CMidiMeasureRect& block, CMidiObject* object, int row) override;
    void RebuildLayout() override;
    void DrawRowLabel(CDC* dc, int y1, int y2, int row) override;
    void DrawMarkedRanges(CDC*) override {}
    void Paint(CDC* dc) override;
    void UpdateScrollSizes() override;
    void SetTopBandHeight(int px) override;
    void SetLeftBandWidth(int px) override;
    void OnMidiUpdate(CView* sender, LPARAM hint, const CMidiHint* object) override;
    void SetTrack(CMidiTrack* track) override;

    int GetLane() const { return m_lane; }
    // Algorithms of a lane change: the values refilled, the layout rebuilt, the view repainted.
    void SetLane(int lane);
    // The lane's value carried to the end of each system of the part.
    const std::vector<int>& GetCarriedValues() const { return m_carried; }
    // The unit (0 top .. 127 bottom) of a value of the current lane.
    int UnitOfValue(int value) const;
    // The step between the value scale's marks for a cell of this many pixels.
    static int ScaleStep(int range, int cellHeight);
    CComboBox& GetChooser() { return m_chooser; }

    // Mouse: the cursor allows only the top band and the measure columns to be resized; a left
    // drag in notated time mode draws a stroke.
    UINT UpdateHover(CPoint client) override;
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point) override;
    bool IsStroking() const { return m_stroke.active; }
    bool IsBusy() const override { return m_stroke.active || CMidiViewBase::IsBusy(); }

    int OnCreate(LPCREATESTRUCT lpcs);
    void OnSize(UINT nType, int cx, int cy);
    void OnLaneChosen();

private:
    struct Stroke {
        bool active = false;
        CPoint previous;
        int rememberedY = 0;
    };
    int LaneDefault() const { return m_lane == MIDI_LANE_TEMPO ? 120 : 85; }
    void RefillCarried();
    void PlaceChooser();
    void FillVelocities(CMidiMeasureRect& block, CMidiMeasure* measure);
    void FillSteps(CMidiMeasureRect& block, CMidiMeasure* measure);
    void DrawLanes(CDC* dc);
    // One segment of a stroke from the previous point to this one.
    void StrokeTo(CPoint point);
    void StrokeVelocities(CPoint from, CPoint to);
    void StrokeSteps(CPoint from, CPoint to);
    void SetTempoAt(int tick, int unit);
    void SetControllerAt(int tick, int unit);
    // The measure block of the row that holds the tick; null outside the part.
    CMidiMeasureRect* BlockAt(int tick) const;
    // Rebuilds this view and updates the others after a change of the song.
    void RefreshAfterEdit();

    int m_lane = MIDI_LANE_VELOCITY;
    std::vector<int> m_carried;
    CGrCtControllerCmb m_chooser;
    CFont m_scaleFont;
    bool m_scaleFontMade = false;
    CPen m_velocityPen;
    CPen m_stepPen;
    Stroke m_stroke;

    DECLARE_MESSAGE_MAP()
};
