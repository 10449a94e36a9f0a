// What the application reaches of the subsystems that are not part of this program yet: the
// about box, the task window, crash recovery, the score-structure dialog and
// the two clipboards (the playback window, the engine, the port manager, the players, MIDI thru and
// the drum kit are the program's own). The default object answers "absent" for each: the start-up steps that need one are
// skipped and its commands are disabled. The subsystems, once they exist, install their own object.
#pragma once

#include "platform/ui/WinThread.h"

enum class ProgramSeam { Playback, AboutBox, TaskWindow, Recovery, ScoreStructure, ScoreClipboard, MidiClipboard };

class IProgramSeams {
public:
    virtual ~IProgramSeams() = default;
    virtual bool IsPresent(ProgramSeam) const { return false; }

    virtual void ShowAboutBox() {}
    // The offer to download the manual (command 334), part of the about box's subsystem.
    virtual void RunDownloadManual() {}
    virtual void CloseTaskWindow() {}
    virtual void RunTaskWindow() {}
    // A stand-in for the crash-recovery offer; the program's own runs when Recovery is absent.
    virtual bool HasRecoveryFiles() { return false; }
    virtual void RunRecoveryOffer() {}
};
