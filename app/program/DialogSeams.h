// The program's own answers to the seams of the application that its dialogs fill: the task
// window runs for command 32899 and at start-up, and closes when a document opens another way.
// Seams whose subsystem is still missing keep the default "absent".
#pragma once

#include "app/program/ProgramSeams.h"

class CProgramDialogSeams : public IProgramSeams {
public:
    // Gives the score views' hook the task window's close (harmless when none is open, so it
    // stays after this object).
    CProgramDialogSeams();

    bool IsPresent(ProgramSeam seam) const override;
    void RunTaskWindow() override;
    void CloseTaskWindow() override;
};

// The seams the program runs with: the dialogs' above, and the about box (at start-up and for
// command 57664) with the offer to download the manual (command 334).
class CProgramSeams : public CProgramDialogSeams {
public:
    bool IsPresent(ProgramSeam seam) const override;
    void ShowAboutBox() override;
    void RunDownloadManual() override;
};
