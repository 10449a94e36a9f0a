// The recorder's keyboard inputs: the virtual drum kit during a drum-kit take and the step keypad
// window during step entry. The application installs them at start-up; the keypad window is made
// with the first step take and kept (hidden between takes) until they are removed at exit.
#pragma once

#include "playback/MidiRecorder.h"
#include "playback/StepRecordKeypad.h"

#include <memory>

class CRecordInputWindows : public IRecorderInputWindows, public IStepRecordTarget {
public:
    CRecordInputWindows() = default;
    ~CRecordInputWindows() override;

    void EnableDrumKit(CMidiRecorder& recorder) override;
    void DisableDrumKit() override;
    void OpenStepKeypad(CMidiRecorder& recorder) override;
    void CloseStepKeypad(CMidiRecorder& recorder) override;

    // The keypad window while the playback window's current player's recorder is taking steps.
    CStepRecWnd* GetStepKeypad() const override;
    void OnStepCommand(int command) override;

    // The window, made or not, shown or not.
    CStepRecWnd* GetKeypadWindow() const { return m_keypad.get(); }

private:
    std::unique_ptr<CStepRecWnd> m_keypad;
    CMidiRecorder* m_stepRecorder = nullptr;
};

// Installs the process-wide inputs for the recorder and the keypad; RemoveRecordInputWindows
// takes them away (the keypad window goes with them).
void InstallRecordInputWindows();
void RemoveRecordInputWindows();
CRecordInputWindows* GetRecordInputWindows();
