// CMidiPianoRoll: the notes of one track on 128 key rows, time running to the right, with a
// keyboard in the left band. Bars are as high as their velocity; marked events go through the
// shared edit commands, and notes are moved, stretched and added with the mouse.
#pragma once

#include "midi/views/MidiPickers.h"
#include "midi/views/MidiViews.h"

#include <memory>

class CMidiInstrument;
class CMidiMeasure;
class CMidiNote;
class CMidiProgramChange;

constexpr UINT ID_MIDI_PROGRAM_CHANGE = ID_MIDI_PROGRAM_CHANGE_SHARED;
constexpr const char* MIDI_PROGRAM_CHANGE_TEXT = "Pro&gram Change...";
// Arming the view as the document's recording target.
constexpr UINT ID_MIDI_RECORD = 22442;
constexpr UINT ID_MIDI_RECORD_DRUM_KIT = 32883;
// The voice or channel chooser in the top-left corner.
constexpr UINT ID_MIDI_VOICE_CHOOSER = 20887;

// Undo labels of the note gestures.
constexpr int MIDI_EDIT_VELOCITY = 44143;
constexpr int MIDI_EDIT_START = 44152;
constexpr int MIDI_EDIT_DURATION = 44153;
constexpr int MIDI_EDIT_MOVE = 44154;
constexpr int MIDI_EDIT_ADD_NOTE = 44186;

class CMidiPianoRoll : public CMidiTrackGridView {
    DECLARE_DYNCREATE(CMidiPianoRoll)
public:
    static constexpr int kKeyUnits = 256;
    static constexpr int kContentUnits = 128 * kKeyUnits;
    static constexpr int kMinHalfHeight = 3;

    CMidiPianoRoll();
    ~CMidiPianoRoll() override;

    int GetRowEnd() const override { return m_track ? 128 : 0; }
    int GetRowLabelUnits() const override { return kKeyUnits; }
    int GetRowHeight(int) const override { return kKeyUnits; }
    CMidiObject* GetRowMeasure(CMidiSystem* system, int row) const override;
    CString GetItemTipText(CMidiRect* item) const override;
    void RebuildLayout() override;
    void DrawRowLabels(CDC* dc) override;
    void EndBand(const CRect& band) override;
    bool IsBusy() const override { return m_drag.active || CMidiViewBase::IsBusy(); }

    void SetTrack(CMidiTrack* track) override;
    int GetRecordVoice() const override { return m_voice; }
    void SetVoiceSelection(int selection);
    // Voices of a score-linked track, channels of a MIDI-only one.
    int GetVoiceCount() const;
    // The drop-down list of the voices or channels, each entry in its colour.
    CColorCombo& GetVoiceChooser() { return m_chooser; }
    // Whether the user picked an entry in the chooser: a take then records into that voice or
    // channel instead of the recorder's first free one.
    bool IsVoiceChosen() const { return m_voiceChosen; }
    void SetTopBandHeight(int px) override;
    void SetLeftBandWidth(int px) override;

    // The key whose row holds the content unit; -1 outside.
    static int KeyAtUnit(int unit);
    // Which key a keyboard point sounds: the white neighbour on the white part beside a black key.
    int KeyAtKeyboardPoint(CPoint point) const;
    // Fits the zoom to the track's key range (48..72 without notes), half a key above the highest.
    void FitToTrack();

    // Commands.
    void OnDeleteTrack();
    void OnUpdateDeleteTrack(CCmdUI* pCmdUI);

    // Mouse: keyboard audition and the note gestures.
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point) override;
    int GetAuditionedKey() const { return m_auditionKey; }
    // The zone of a note item under a client point: 1 start, 4 end, 2 top, 8 bottom, 15 body, 0 none.
    int NoteZoneAt(CPoint point, CMidiRect** item) const;
    bool IsDragging() const { return m_drag.active; }

    // Program marks: one lane block per measure column, one triangle per program change, drawn
    // in the lower half of the ruler band.
    const Row& GetProgramLane() const { return m_programLane; }
    void Paint(CDC* dc) override;
    // Lane units to ruler pixels: the lane's 256 units fill 0.55 of the top band.
    double GetProgramLaneZoom() const;
    // A mark's rectangle in client pixels.
    CRect GetProgramMarkRect(const CMidiRect* mark) const;
    // The mark under a client point in the ruler band; null when none.
    CMidiRect* ProgramMarkAt(CPoint point) const;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    // After the base's hover: in notated time, the mark under a ruler point becomes the hovered
    // item with its event's description as the tip.
    void UpdateProgramHover(CPoint client);

    // Program Change (22464): edits the program change at the play cursor, or inserts one there
    // (one action, label 44181) that the event dialog keeps, drops (Cancel) or deletes.
    void OnProgramChange();
    void OnUpdateProgramChange(CCmdUI* pCmdUI);
    // The program change exactly at the notated tick, else null; the program and instrument in
    // force there (the last change at or before it) come back through the pointers.
    CMidiProgramChange* FindProgramChange(int tick, int* program, CMidiInstrument** instrument) const;

    // Record (22442) and Record Virtual Drum Kit (32883): arm or disarm this view as the
    // document's recording target.
    void OnRecord();
    void OnUpdateRecord(CCmdUI* pCmdUI);
    void OnRecordDrumKit();
    void OnUpdateRecordDrumKit(CCmdUI* pCmdUI);
    // A destroyed view is no recording target any more.
    void PostNcDestroy() override;

protected:
    int OnCreate(LPCREATESTRUCT lpcs);
    // The chooser's selection changed: it becomes the voice or channel, also of a running take.
    void OnVoiceChosen();

private:
    struct Drag {
        bool active = false;
        int kind = 0;
        CMidiNote* note = nullptr;
        CPoint start;
        int grabTick = 0;     // pointer tick minus the note's start at the press
        int startTick = 0;    // the note's start, or an added note's start
        int endTick = 0;
        int key = 0;
        int velocity = 0;
        bool fromBottom = false;  // a velocity drag begun on the bottom edge grows downwards
    };
    int TickAt(CPoint point) const;
    void AuditionPoint(CPoint point);
    void FinishDrag(CPoint point);
    void FillColumn(CMidiMeasureRect& block, CMidiMeasure* measure);
    void BuildProgramLane();
    void FillProgramColumn(CMidiMeasureRect& block, CMidiMeasure* measure);
    void DrawProgramLane(CDC* dc);
    void ReleaseRecordTarget();
    // The chooser over the corner: the left band wide, its closed field 2 pixels above the ruler's
    // bottom; the list drops 18 top bands down.
    void PlaceChooser(bool fitField);
    // One entry per voice (score-linked track) or channel, the selection kept modulo their count.
    void FillChooser();

    int m_voice = 0;
    bool m_voiceChosen = false;
    CColorCombo m_chooser;
    bool m_auditioning = false;
    int m_auditionKey = -1;
    Drag m_drag;
    Row m_programLane;
    // Expires when the view is destroyed: a command that may close the frame checks it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    DECLARE_MESSAGE_MAP()
};

// Sounds a key for the keyboard and the note gestures; the application installs the player's.
class IMidiAudition {
public:
    virtual ~IMidiAudition() = default;
    virtual void PlayAuditionNote(int key, int length, CMidiInstrument* instrument, int mode) = 0;
    virtual void StopAuditionNote() = 0;
};
void SetMidiAudition(IMidiAudition* audition);
IMidiAudition* GetMidiAudition();
