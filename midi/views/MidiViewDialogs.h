// The dialogs the MIDI views open, reached through factories that the application (or a test)
// installs: each shows its dialog modally, fills the values and answers whether OK ended it.
// Without a factory the command that needs the dialog is disabled and a double click does nothing.
#pragma once

#include "platform/core/Types.h"

#include <functional>

class CMidi;
class CMidiPart;
class CMidiSystem;
class CMidiTrackEvent;
class CView;
class CWnd;

// What the bar and file settings dialogs edit, as their combo indexes.
struct SMidiBarSettings {
    int bpm = 120;
    int numeratorIndex = 3;    // numerator - 1
    int denominatorIndex = 2;  // log2 of the denominator
    int keyIndex = 7;          // fifths + 7 (-7 to 7)
    int minor = 0;
    int division = 120;        // ticks per quarter (file settings only)
    int identification = 0;   // instrument identification system (file settings only)

    int Numerator() const { return numeratorIndex + 1; }
    int Denominator() const { return 1 << denominatorIndex; }
    int Fifths() const { return keyIndex - 7; }
};

using MidiSystemDialogFactory = std::function<bool(CMidiSystem& bar, CView* view, SMidiBarSettings& values)>;
using MidiFileDialogFactory = std::function<bool(CMidiPart& part, CView* view, SMidiBarSettings& values)>;
using MidiSelectionDialogFactory = std::function<void(CMidi& song, CView* view)>;

// The event dialog's answers: OK keeps the event, Cancel drops what the dialog was opened for and
// Delete deletes the event.
enum EMidiEventDialogResult : int { MIDI_EVENT_DIALOG_OK = 1, MIDI_EVENT_DIALOG_CANCEL = 2, MIDI_EVENT_DIALOG_DELETE = 3 };
// The label of the deletion the Delete answer records.
constexpr UINT kDeleteMidiEventLabel = 44182;
// Shows the event in the event dialog, modal over the parent, with "Delete" when allowed and the
// times in the time mode; the dialog applies its own edits to the event.
using MidiEventDialogFactory = std::function<EMidiEventDialogResult(CMidiTrackEvent& event, CWnd* parent, bool allowDelete, int timeMode)>;

void SetMidiSystemDialogFactory(MidiSystemDialogFactory factory);
void SetMidiFileDialogFactory(MidiFileDialogFactory factory);
void SetMidiSelectionDialogFactory(MidiSelectionDialogFactory factory);
const MidiSystemDialogFactory& GetMidiSystemDialogFactory();
const MidiFileDialogFactory& GetMidiFileDialogFactory();
const MidiSelectionDialogFactory& GetMidiSelectionDialogFactory();
void SetMidiEventDialogFactory(MidiEventDialogFactory factory);
const MidiEventDialogFactory& GetMidiEventDialogFactory();
