// The host of a chain of plug-ins: owns them in chain order, starts and stops the chain, and answers
// every call a plug-in makes back through the one host callback, routed by opcode to one virtual
// handler. Each handler gets the calling instance as its first argument (null while the plug-in is not
// registered yet, as during its entry call), so calls on two threads each see their own caller.
#pragma once

#include "platform/vst/VstInterface.h"
#include "playback/vst/PlayerEngine.h"
#include "playback/vst/VstPlugin.h"

#include <cstdint>
#include <memory>
#include <vector>

// The host callback handed to every plug-in: 0 with no host, else the host's answer.
intptr_t VstAudioMasterCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float opt);

class CVstHost {
public:
    CVstHost();
    virtual ~CVstHost();
    CVstHost(const CVstHost&) = delete;
    CVstHost& operator=(const CVstHost&) = delete;

    // Loads and opens the whole chain and initialises the engine; on any failure everything is
    // stopped again and the answer is false.
    virtual bool Start();
    // Takes the whole chain down; true only when every step succeeded.
    virtual bool Stop();
    // Fills the plug-in list (AddPlugin) and loads each plug-in's module.
    virtual bool LoadPlugins() = 0;

    // Handlers of the host opcodes, in opcode order; the canDo answers sit between 37 and 38.
    virtual void OnAutomate(CVstEffect* caller, int32_t index, float value);                      // 0
    virtual intptr_t OnVersion(CVstEffect* caller);                                               // 1
    virtual intptr_t OnCurrentId(CVstEffect* caller);                                             // 2
    virtual void OnIdle(CVstEffect* caller);                                                      // 3
    virtual intptr_t OnPinConnected(CVstEffect* caller, int32_t index, intptr_t value);           // 4
    virtual void OnWantMidi(CVstEffect* caller, int32_t index);                                   // 6
    virtual intptr_t OnGetTime(CVstEffect* caller, intptr_t filter);                              // 7
    virtual void OnProcessEvents(CVstEffect* caller, VstEvents* events);                          // 8
    virtual void OnSetTime(CVstEffect* caller, VstTimeInfo* time, intptr_t filter);              // 9
    virtual intptr_t OnTempoAt(CVstEffect* caller, intptr_t position);                            // 10
    virtual intptr_t OnGetNumAutomatableParameters(CVstEffect* caller);                           // 11
    virtual intptr_t OnGetParameterQuantization(CVstEffect* caller, intptr_t value);              // 12
    virtual intptr_t OnIOChanged(CVstEffect* caller);                                             // 13
    virtual void OnNeedIdle(CVstEffect* caller);                                                  // 14
    virtual bool OnSizeWindow(CVstEffect* caller, int32_t width, intptr_t height);               // 15
    virtual intptr_t OnGetSampleRate(CVstEffect* caller);                                         // 16
    virtual intptr_t OnGetBlockSize(CVstEffect* caller);                                          // 17
    virtual intptr_t OnGetInputLatency(CVstEffect* caller);                                       // 18
    virtual intptr_t OnGetOutputLatency(CVstEffect* caller);                                      // 19
    virtual intptr_t OnGetPreviousPlug(CVstEffect* caller, intptr_t pin);                         // 20
    virtual intptr_t OnGetNextPlug(CVstEffect* caller, intptr_t pin);                             // 21
    virtual intptr_t OnWillReplaceOrAccumulate(CVstEffect* caller);                               // 22
    virtual intptr_t OnGetCurrentProcessLevel(CVstEffect* caller);                                // 23
    virtual intptr_t OnGetAutomationState(CVstEffect* caller);                                    // 24
    virtual void OnOfflineStart(CVstEffect* caller, void* files, intptr_t count, int32_t newCount); // 25
    virtual void OnOfflineRead(CVstEffect* caller, void* task, intptr_t option, bool readSource);   // 26
    virtual void OnOfflineWrite(CVstEffect* caller, void* task, intptr_t option, bool readSource);  // 27
    virtual intptr_t OnOfflineGetCurrentPass(CVstEffect* caller);                                 // 28
    virtual intptr_t OnOfflineGetCurrentMetaPass(CVstEffect* caller);                             // 29
    virtual void OnSetOutputSampleRate(CVstEffect* caller, float rate);                           // 30
    virtual intptr_t OnGetOutputSpeakerArrangement(CVstEffect* caller);                           // 31
    virtual void OnGetVendorString(CVstEffect* caller, char* text);                               // 32
    virtual void OnGetProductString(CVstEffect* caller, char* text);                              // 33
    virtual intptr_t OnGetVendorVersion(CVstEffect* caller);                                      // 34
    virtual intptr_t OnVendorSpecific(CVstEffect* caller, int32_t index, intptr_t value, void* ptr, float opt); // 35
    virtual void OnSetIcon(CVstEffect* caller, void* icon);                                       // 36
    virtual bool CanDo(CVstEffect* caller, const char* what);                                    // 37
    virtual bool CanDoSendVstEvents();
    virtual bool CanDoSendVstMidiEvent();
    virtual bool CanDoSendVstTimeInfo();
    virtual bool CanDoReceiveVstEvents();
    virtual bool CanDoReceiveVstMidiEvent();
    virtual bool CanDoReceiveVstTimeInfo();
    virtual bool CanDoReportConnectionChanges();
    virtual bool CanDoAcceptIOChanges();
    virtual bool CanDoSizeWindow();
    virtual bool CanDoAsyncProcessing();
    virtual bool CanDoSupplyIdle();
    virtual bool CanDoSupportShell();
    virtual bool CanDoOffline();
    virtual bool CanDoOpenFileSelector();
    virtual bool CanDoEditFile();
    virtual bool CanDoCloseFileSelector();
    virtual bool CanDoStartStopProcess();
    virtual bool CanDoShellCategory();
    virtual bool CanDoSendVstMidiEventFlagIsRealtime();
    virtual intptr_t OnGetLanguage(CVstEffect* caller);                                           // 38
    virtual intptr_t OnOpenWindow(CVstEffect* caller);                                            // 39
    virtual void OnCloseWindow(CVstEffect* caller, void* window);                                 // 40
    virtual intptr_t OnGetDirectory(CVstEffect* caller);                                          // 41
    virtual void OnUpdateDisplay(CVstEffect* caller);                                             // 42
    virtual void OnBeginEdit(CVstEffect* caller, int32_t index);                                  // 43
    virtual void OnEndEdit(CVstEffect* caller, int32_t index);                                    // 44
    virtual intptr_t OnOpenFileSelector(CVstEffect* caller, void* selector);                      // 45
    virtual intptr_t OnCloseFileSelector(CVstEffect* caller, void* selector);                     // 46
    virtual void OnEditFile(CVstEffect* caller, void* file);                                      // 47
    virtual void OnGetChunkFile(CVstEffect* caller, void* file);                                  // 48
    virtual intptr_t OnGetInputSpeakerArrangement(CVstEffect* caller);                            // 49

    // Routes one call to its handler: the handler's value, 0 or 1 for a truth value, 1 for a handler
    // that answers nothing; opcode 5 and opcodes past 49 answer 1.
    intptr_t Dispatch(CVstEffect* caller, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // Appends the plug-in, which the list then owns.
    bool AddPlugin(CVstPlugin* plugin);
    // effEditIdle for every plug-in whose editor window is open; true when there was one.
    bool Idle();

    const std::vector<std::unique_ptr<CVstPlugin>>& GetPlugins() const { return m_plugins; }
    CVstPlugin* GetPlugin(size_t index) const { return index < m_plugins.size() ? m_plugins[index].get() : nullptr; }
    CPlayerEngine& GetEngine() { return m_engine; }

    // The one host of the process (null when there is none).
    static CVstHost* GetHost();

protected:
    bool OpenPlugins();
    bool ClosePlugins();
    bool UnloadPlugins();

private:
    std::vector<std::unique_ptr<CVstPlugin>> m_plugins;
    CPlayerEngine m_engine;
};
