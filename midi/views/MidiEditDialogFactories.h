// The dialogs of the shared edit commands (paste special, velocity/duration, the track dialog),
// reached through factories that the dialogs' own code (or a test) installs, as the other MIDI view
// dialogs are. GetFactoryEditDialogs answers the commands through them; the program installs it.
#pragma once

#include "midi/views/MidiEditCommands.h"

#include <functional>

class CMidiPart;
class CMidiTrack;
class CWnd;

using MidiPasteDialogFactory = std::function<bool(CMidiPart& part, IMidiEditDialogs::PasteSettings& settings, CWnd* owner)>;
using MidiVelocityDurationDialogFactory = std::function<bool(int& velocityPercent, int& durationPercent, CWnd* owner)>;
using MidiTrackDialogFactory = std::function<void(CMidiTrack& track, CWnd* owner)>;

void SetMidiPasteDialogFactory(MidiPasteDialogFactory factory);
void SetMidiVelocityDurationDialogFactory(MidiVelocityDurationDialogFactory factory);
void SetMidiTrackDialogFactory(MidiTrackDialogFactory factory);

// Without a factory a dialog counts as cancelled (the track dialog shows nothing).
IMidiEditDialogs* GetFactoryEditDialogs();
