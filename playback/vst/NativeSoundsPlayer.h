// The program's VST host: loads the chain named in setting 1824, owns the plug-ins' editor windows and
// parameter dialogs (one of each per chain index), and shows the chain to the engine library as the
// MIDI-out device "VST plugins" through eight device procedures.
//
// Threads: the engine library opens, resets and closes the device on the GUI thread, so the windows
// are made and destroyed there. Calls that plug-ins make while rendering (automation, window sizing)
// arrive on the render thread; their window work is posted to the editor window and done on the
// thread that owns it.
#pragma once

#include "engine/EngineApi.h"
#include "playback/vst/VstHost.h"
#include "playback/vst/VstWindows.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class CNativeSoundsPlayer : public CVstHost, public CVstWndListener {
public:
    CNativeSoundsPlayer();
    ~CNativeSoundsPlayer() override;

    // The process-wide host when it is the player, else null.
    static CNativeSoundsPlayer* GetPlayer();

    bool Stop() override;
    bool LoadPlugins() override;

    bool ShowEditor(int index);
    bool HideEditor(int index);
    bool IsEditorVisible(int index) const;
    bool ShowParameters(int index);
    bool HideParameters(int index);
    bool AreParametersVisible(int index) const;
    CVstEditorWnd* GetEditorWindow(int index) const;
    CNativeEffectParamsDialog* GetParametersDialog(int index) const;
    // The chain index of the editor window, or -1.
    int FindEditorWindowIndex(const CVstEditorWnd* window) const;

    // The parameter row of the plug-in's parameters dialog, when there is one (GUI thread).
    void UpdateParameterRow(int index, int parameter, float value);

    void OnWindowClosed() override;

    void OnAutomate(CVstEffect* caller, int32_t index, float value) override;
    intptr_t OnVersion(CVstEffect* caller) override;
    intptr_t OnPinConnected(CVstEffect* caller, int32_t index, intptr_t value) override;
    intptr_t OnGetTime(CVstEffect* caller, intptr_t filter) override;
    bool OnSizeWindow(CVstEffect* caller, int32_t width, intptr_t height) override;
    intptr_t OnGetSampleRate(CVstEffect* caller) override;
    intptr_t OnGetBlockSize(CVstEffect* caller) override;
    void OnGetVendorString(CVstEffect* caller, char* text) override;
    void OnGetProductString(CVstEffect* caller, char* text) override;
    intptr_t OnGetVendorVersion(CVstEffect* caller) override;
    bool CanDoSendVstEvents() override;
    bool CanDoSendVstMidiEvent() override;
    bool CanDoOpenFileSelector() override;
    bool CanDoCloseFileSelector() override;

private:
    bool CreateEditorWindow(CVstEditorWnd& window, CVstPlugin* plugin);
    // The chain index whose editor window holds the editor, or -1 (under the windows' lock).
    int FindEditorIndex(const CVstEffectEditor* editor) const;
    void DeleteWindows();
    bool IsWindowThread() const;

    std::map<int32_t, std::unique_ptr<CVstEditorWnd>> m_editors;
    std::map<int32_t, std::unique_ptr<CNativeEffectParamsDialog>> m_parameters;
    // Held while the maps change and while a call from another thread looks a window up.
    mutable std::mutex m_windowsLock;
    DWORD m_windowThread;
};

// MIDI result codes of the device procedures besides the engine's own.
constexpr uint32_t kMidiErrStillPlaying = 65;
constexpr uint32_t kMidiErrNotReady = 67;
constexpr uint32_t kMidiErrNoDevice = 68;

// The device procedures the engine library calls (registered by the engine binding).
uint32_t CountVstDevices();
uint32_t GetVstDeviceCaps(uintptr_t device, tagEngineMidiOutCaps* caps, uint32_t size);
uint32_t OpenVstDevice(void** handle, uint32_t device, uintptr_t callback, uintptr_t instance, uint32_t flags);
uint32_t CloseVstDevice(void* handle);
uint32_t ResetVstDevice(void* handle);
uint32_t SendVstDeviceShortMsg(void* handle, uint32_t message);
uint32_t RejectVstDeviceVolume(void* handle, uintptr_t volume);

// The instrument library's plug-in found through the registry (the first of two libraries), or
// empty; a path counts only when it is absolute and names a readable regular file.
std::string GetDefaultVstPluginPath();
std::string FindInstrumentsPluginPath();
std::string FindOrchestraPluginPath();
// Whether the path is absolute and names a regular file this process can read.
bool IsReadablePluginFile(const std::string& path);
