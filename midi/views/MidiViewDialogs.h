// The dialogs the MIDI views open, reached through factories that the application (or a test)
// installs: each shows its dialog modally, fills the values and answers whether OK ended it.
// Without a factory the command that needs the dialog is disabled and a double click does nothing.
#pragma once

#include <functional>

class CMidi;
class CMidiPart;
class CMidiSystem;
class CView;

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

void SetMidiSystemDialogFactory(MidiSystemDialogFactory factory);
void SetMidiFileDialogFactory(MidiFileDialogFactory factory);
void SetMidiSelectionDialogFactory(MidiSelectionDialogFactory factory);
const MidiSystemDialogFactory& GetMidiSystemDialogFactory();
const MidiFileDialogFactory& GetMidiFileDialogFactory();
const MidiSelectionDialogFactory& GetMidiSelectionDialogFactory();
