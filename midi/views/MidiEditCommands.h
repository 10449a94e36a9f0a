// The edit operations the MIDI views share on the marked events of a part (the overview) or of a
// track (the piano roll, the lanes, the event list): copy, cut, delete, paste and paste special
// through the MIDI event clipboard, the velocity/duration change and snapping the marked notes.
// Every change is one undoable action of the song's transaction; a score-linked part gets the
// touched measures re-notated into its score inside that action. The callers decide the enabling
// and pass the play cursor as the start tick.
#pragma once

#include "platform/core/Types.h"

class CMidiPart;
class CMidiTrack;
class CWnd;
class IMidiViewDocument;

// Command ids and menu texts of the edit commands.
constexpr UINT ID_MIDI_EDIT_COPY = 57634;
constexpr UINT ID_MIDI_EDIT_CUT = 57635;
constexpr UINT ID_MIDI_EDIT_DELETE = 57632;
constexpr UINT ID_MIDI_EDIT_PASTE = 57637;
constexpr UINT ID_MIDI_PASTE_SPECIAL = 22457;
constexpr UINT ID_MIDI_SELECT_ALL = 57642;
constexpr UINT ID_MIDI_VELOCITY_DURATION = 22465;
constexpr const char* MIDI_PASTE_SPECIAL_TEXT = "Insert clipboard contents in not standard way\nPaste Special";
constexpr const char* MIDI_SELECT_ALL_TEXT = "Select A&ll\tCtrl+A";
constexpr const char* MIDI_VELOCITY_DURATION_TEXT = "&Velocity/Duration...";

// Undo labels of the actions the views open themselves.
constexpr UINT MIDI_LABEL_SNAP_NOTES = 44198;
constexpr UINT MIDI_LABEL_VELOCITY_DURATION = 44200;

// The dialogs the paste special and velocity/duration commands show. Without one installed
// both commands behave as if the dialog were cancelled.
class IMidiEditDialogs {
public:
    enum EPasteChoice : int { ADD = 0, REPLACE = 1, MOVE_TO_MAKE_ROOM = 2, NEW_TRACK = 3 };
    struct PasteSettings {
        int repetitions = 1;
        int start = 0;         // tick
        int track = -1;        // index in the part; -1 when the part has no track
        int choice = ADD;
        bool allToOneTrack = false;
        bool trackChoice = true;  // the track list can be changed
    };
    virtual ~IMidiEditDialogs() = default;
    // True for OK; the settings come back as chosen.
    virtual bool RunPasteSpecial(CMidiPart& part, PasteSettings& settings, CWnd* owner) = 0;
    // Velocity and duration in percent (1..200, both 100 at the start); true for OK.
    virtual bool RunVelocityDuration(int& velocityPercent, int& durationPercent, CWnd* owner) = 0;
    // The track dialog, modal; it applies its own changes.
    virtual void RunTrackDialog(CMidiTrack& /*track*/, CWnd* /*owner*/) {}
};
void SetMidiEditDialogs(IMidiEditDialogs* dialogs);
IMidiEditDialogs* GetMidiEditDialogs();

// The paste mode of the clipboard for a dialog choice.
int MidiPasteModeForChoice(int choice);

// The part family. Each answers false, opening nothing, without a part or a song. The document
// (may be null) delivers hint 0 to every view after a change.
bool CopyMarkedPart(CMidiPart* part);
bool CutMarkedPart(IMidiViewDocument* doc, CMidiPart* part);
bool DeleteMarkedPart(IMidiViewDocument* doc, CMidiPart* part);
bool PasteIntoPart(IMidiViewDocument* doc, CMidiPart* part, int start);
bool PasteSpecialIntoPart(IMidiViewDocument* doc, CMidiPart* part, int start, int presetRow, CWnd* owner);
bool ChangeVelocityDurationPart(IMidiViewDocument* doc, CMidiPart* part, CWnd* owner);
// Quantises the part's marked notes to the song's snap grid (the snap command already set).
void SnapPart(IMidiViewDocument* doc, CMidiPart* part);

// The track family: the part is the track's part.
bool CopyMarkedTrack(CMidiTrack* track);
bool CutMarkedTrack(IMidiViewDocument* doc, CMidiTrack* track);
bool DeleteMarkedTrack(IMidiViewDocument* doc, CMidiTrack* track);
bool PasteIntoTrack(IMidiViewDocument* doc, CMidiTrack* track, int start);
bool PasteSpecialIntoTrack(IMidiViewDocument* doc, CMidiTrack* track, int start, CWnd* owner);
bool ChangeVelocityDurationTrack(IMidiViewDocument* doc, CMidiTrack* track, CWnd* owner);
void SnapTrack(IMidiViewDocument* doc, CMidiTrack* track);

// Whether anything below the part (track) is marked: the copy, cut and delete enabling.
bool HasMarkedEvents(const CMidiPart* part);
bool HasMarkedEvents(const CMidiTrack* track);
