/*
 * Answers the calls plug-ins make back to the host and runs the life of a chain of them. Such a
 * call enters through one free function, which finds the host in a process-wide pointer and the
 * caller's wrapper in the instance map; Dispatch then picks a virtual handler, and a derived host
 * overrides those it supports. Start loads the chain, creates the instances, opens them and
 * initialises the engine. Stop halts the engine first, then closes and unloads, and also cleans up
 * after a Start that failed halfway.
 */
#include "playback/vst/VstHost.h"

#include "playback/vst/VstPluginGuard.h"

#include <atomic>
#include <cstring>

namespace {
// The release store in the constructor pairs with the acquire loads, so a thread that sees the
// pointer also sees the members built before it was stored.
std::atomic<CVstHost*> g_host{nullptr};

// The sizes a window can take (the interface's rectangles are 16-bit).
constexpr intptr_t kLargestWindowSide = 32767;
}  // namespace

// The callback carries no host object, so both ends are looked up on each call. An unregistered
// instance gives a null caller and is dispatched all the same; handlers must cope with null.
intptr_t VstAudioMasterCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float opt) {
    CVstHost* host = g_host.load(std::memory_order_acquire);
    if (host == nullptr) return 0;
    return host->Dispatch(FindVstEffect(effect), opcode, index, value, ptr, opt);
}

CVstHost::CVstHost() : m_engine(this) {
    g_host.store(this, std::memory_order_release);
}

// Takes the steps of Stop, but a virtual call made here no longer reaches a derived class. g_host
// stays set until the end, so a plug-in that calls back while being closed still gets an answer,
// by then from the base handlers.
CVstHost::~CVstHost() {
    m_engine.StopTimer();
    m_engine.Shutdown();
    ClosePlugins();
    UnloadPlugins();
    CVstHost* self = this;
    // Clears the pointer only while it names this host, so a newer host stays in place. On failure
    // the exchange overwrites its first argument, hence the local copy.
    g_host.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

CVstHost* CVstHost::GetHost() {
    return g_host.load(std::memory_order_acquire);
}

// What index, value, ptr and opt mean depends on the opcode: automation takes the parameter from
// index and its value from opt, a window size its width from index and its height from value.
intptr_t CVstHost::Dispatch(CVstEffect* caller, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                            float opt) {
    switch (opcode) {
    case audioMasterAutomate: OnAutomate(caller, index, opt); return 1;
    case audioMasterVersion: return OnVersion(caller);
    case audioMasterCurrentId: return OnCurrentId(caller);
    case audioMasterIdle: OnIdle(caller); return 1;
    case audioMasterPinConnected: return OnPinConnected(caller, index, value);
    case audioMasterWantMidi: OnWantMidi(caller, index); return 1;
    case audioMasterGetTime: return OnGetTime(caller, value);
    case audioMasterProcessEvents: OnProcessEvents(caller, static_cast<VstEvents*>(ptr)); return 1;
    case audioMasterSetTime: OnSetTime(caller, static_cast<VstTimeInfo*>(ptr), value); return 1;
    case audioMasterTempoAt: return OnTempoAt(caller, value);
    case audioMasterGetNumAutomatableParameters: return OnGetNumAutomatableParameters(caller);
    case audioMasterGetParameterQuantization: return OnGetParameterQuantization(caller, value);
    case audioMasterIOChanged: return OnIOChanged(caller);
    case audioMasterNeedIdle: OnNeedIdle(caller); return 1;
    case audioMasterSizeWindow: return OnSizeWindow(caller, index, value) ? 1 : 0;
    case audioMasterGetSampleRate: return OnGetSampleRate(caller);
    case audioMasterGetBlockSize: return OnGetBlockSize(caller);
    case audioMasterGetInputLatency: return OnGetInputLatency(caller);
    case audioMasterGetOutputLatency: return OnGetOutputLatency(caller);
    case audioMasterGetPreviousPlug: return OnGetPreviousPlug(caller, value);
    case audioMasterGetNextPlug: return OnGetNextPlug(caller, value);
    case audioMasterWillReplaceOrAccumulate: return OnWillReplaceOrAccumulate(caller);
    case audioMasterGetCurrentProcessLevel: return OnGetCurrentProcessLevel(caller);
    case audioMasterGetAutomationState: return OnGetAutomationState(caller);
    case audioMasterOfflineStart: OnOfflineStart(caller, ptr, value, index); return 1;
    case audioMasterOfflineRead: OnOfflineRead(caller, ptr, value, index != 0); return 1;
    case audioMasterOfflineWrite: OnOfflineWrite(caller, ptr, value, index != 0); return 1;
    case audioMasterOfflineGetCurrentPass: return OnOfflineGetCurrentPass(caller);
    case audioMasterOfflineGetCurrentMetaPass: return OnOfflineGetCurrentMetaPass(caller);
    case audioMasterSetOutputSampleRate: OnSetOutputSampleRate(caller, opt); return 1;
    case audioMasterGetOutputSpeakerArrangement: return OnGetOutputSpeakerArrangement(caller);
    case audioMasterGetVendorString: OnGetVendorString(caller, static_cast<char*>(ptr)); return 1;
    case audioMasterGetProductString: OnGetProductString(caller, static_cast<char*>(ptr)); return 1;
    case audioMasterGetVendorVersion: return OnGetVendorVersion(caller);
    case audioMasterVendorSpecific: return OnVendorSpecific(caller, index, value, ptr, opt);
    case audioMasterSetIcon: OnSetIcon(caller, ptr); return 1;
    case audioMasterCanDo: return CanDo(caller, static_cast<const char*>(ptr)) ? 1 : 0;
    case audioMasterGetLanguage: return OnGetLanguage(caller);
    case audioMasterOpenWindow: return OnOpenWindow(caller);
    case audioMasterCloseWindow: OnCloseWindow(caller, ptr); return 1;
    case audioMasterGetDirectory: return OnGetDirectory(caller);
    case audioMasterUpdateDisplay: OnUpdateDisplay(caller); return 1;
    case audioMasterBeginEdit: OnBeginEdit(caller, index); return 1;
    case audioMasterEndEdit: OnEndEdit(caller, index); return 1;
    case audioMasterOpenFileSelector: return OnOpenFileSelector(caller, ptr);
    case audioMasterCloseFileSelector: return OnCloseFileSelector(caller, ptr);
    case audioMasterEditFile: OnEditFile(caller, ptr); return 1;
    case audioMasterGetChunkFile: OnGetChunkFile(caller, ptr); return 1;
    case audioMasterGetInputSpeakerArrangement: return OnGetInputSpeakerArrangement(caller);
    default: return 1;  // 5 and everything past 49
    }
}

// ---- the base answers ------------------------------------------------------------------------------

void CVstHost::OnAutomate(CVstEffect* caller, int32_t index, float value) {
    AEffect* instance = caller != nullptr ? caller->GetAEffect() : nullptr;
    if (instance == nullptr) return;
    // The bypass parameter is found lazily, by the name of whichever parameter is being automated.
    // If number 3 is named Bypass, automating 2 leaves -1, automating 3 stores 3, and later calls
    // skip the lookup. Case is ignored, but the whole name must match.
    if (caller->GetBypassParameter() == -1 && index >= 0 && index < instance->numParams) {
        CString name;
        if (caller->GetParamName(index, name)) {
            name.MakeLower();
            if (name == "bypass") caller->SetBypassParameter(index);
        }
    }
    // The call that found the parameter goes on from here, so its value already counts. Without
    // the test for a negative index, -1 would equal the mark for an unknown parameter.
    if (index < 0 || index != caller->GetBypassParameter()) return;
    // Exactly 1.0 switches bypass on; 0.99 switches it off, just as 0 does.
    const bool bypass = value == 1.0f;
    // A plug-in that can bypass itself is told to; otherwise the wrapper's flag is set for the
    // render step.
    if (caller->CanDoBypass())
        caller->SetBypass(bypass);
    else
        caller->SetBypassed(bypass);
}

// Base answers: 0, or nothing done. Dispatch still returns 1 for handlers without a value, so that
// 1 does not tell a plug-in that its call had an effect.
intptr_t CVstHost::OnVersion(CVstEffect*) { return 0; }
intptr_t CVstHost::OnCurrentId(CVstEffect*) { return 0; }
void CVstHost::OnIdle(CVstEffect*) {}
intptr_t CVstHost::OnPinConnected(CVstEffect*, int32_t, intptr_t) { return 0; }
void CVstHost::OnWantMidi(CVstEffect*, int32_t) {}
intptr_t CVstHost::OnGetTime(CVstEffect*, intptr_t) { return 0; }
void CVstHost::OnProcessEvents(CVstEffect*, VstEvents*) {}  // events from plug-ins are dropped
void CVstHost::OnSetTime(CVstEffect*, VstTimeInfo*, intptr_t) {}
intptr_t CVstHost::OnTempoAt(CVstEffect*, intptr_t) { return 0; }
intptr_t CVstHost::OnGetNumAutomatableParameters(CVstEffect*) { return 0; }
intptr_t CVstHost::OnGetParameterQuantization(CVstEffect*, intptr_t) { return 0; }
intptr_t CVstHost::OnIOChanged(CVstEffect*) { return 0; }
void CVstHost::OnNeedIdle(CVstEffect*) {}

// Gives the client area, not the outer frame, the size asked for, and keeps the top left corner in
// place. A closed editor has no window to move.
bool CVstHost::OnSizeWindow(CVstEffect* caller, int32_t width, intptr_t height) {
    CVstEffectEditor* editor = caller != nullptr ? caller->GetEditor() : nullptr;
    if (editor == nullptr || !editor->IsOpen()) return false;
    // Checked on the full intptr_t before height is narrowed to int; the limit also keeps the
    // doubled sides below within int (at most 65534).
    if (width <= 0 || width > kLargestWindowSide || height <= 0 || height > kLargestWindowSide) return false;
    IVstEditorWindow* window = editor->GetWindow();
    const CRect outer = window->GetWindowRect();
    const int w = width;
    const int h = static_cast<int>(height);
    window->MoveWindow(outer.left, outer.top, w, h);
    // The frame takes what the outer size has beyond the client size: grow by that much.
    const CSize client = window->GetClientSize();
    // The frame takes w - client.cx, so the outer width must be w plus that. If asking for 400 x
    // 300 left a client area of 384 x 261, this move asks for 416 x 339. The client size has to be
    // read after the first move.
    window->MoveWindow(outer.left, outer.top, 2 * w - client.cx, 2 * h - client.cy);
    return true;
}

// OpenPlugins hands this answer and the next to the plug-ins, so a derived host has to supply the
// real rate and block size.
intptr_t CVstHost::OnGetSampleRate(CVstEffect*) { return 0; }
intptr_t CVstHost::OnGetBlockSize(CVstEffect*) { return 0; }
intptr_t CVstHost::OnGetInputLatency(CVstEffect*) { return 0; }
intptr_t CVstHost::OnGetOutputLatency(CVstEffect*) { return 0; }
intptr_t CVstHost::OnGetPreviousPlug(CVstEffect*, intptr_t) { return 0; }
intptr_t CVstHost::OnGetNextPlug(CVstEffect*, intptr_t) { return 0; }
intptr_t CVstHost::OnWillReplaceOrAccumulate(CVstEffect*) { return 0; }
intptr_t CVstHost::OnGetCurrentProcessLevel(CVstEffect*) { return 0; }
intptr_t CVstHost::OnGetAutomationState(CVstEffect*) { return 0; }
void CVstHost::OnOfflineStart(CVstEffect*, void*, intptr_t, int32_t) {}
void CVstHost::OnOfflineRead(CVstEffect*, void*, intptr_t, bool) {}
void CVstHost::OnOfflineWrite(CVstEffect*, void*, intptr_t, bool) {}
intptr_t CVstHost::OnOfflineGetCurrentPass(CVstEffect*) { return 0; }
intptr_t CVstHost::OnOfflineGetCurrentMetaPass(CVstEffect*) { return 0; }
void CVstHost::OnSetOutputSampleRate(CVstEffect*, float) {}
intptr_t CVstHost::OnGetOutputSpeakerArrangement(CVstEffect*) { return 0; }
void CVstHost::OnGetVendorString(CVstEffect*, char*) {}
void CVstHost::OnGetProductString(CVstEffect*, char*) {}
intptr_t CVstHost::OnGetVendorVersion(CVstEffect*) { return 0; }
intptr_t CVstHost::OnVendorSpecific(CVstEffect*, int32_t, intptr_t, void*, float) { return 0; }
void CVstHost::OnSetIcon(CVstEffect*, void*) {}

bool CVstHost::CanDo(CVstEffect*, const char* what) {
    if (what == nullptr) return false;
    struct Entry {
        const char* text;
        bool (CVstHost::*answer)();
    };
    // These point to virtual members, so the call still reaches an override in a derived host. A
    // new capability needs a row here as well as its handler.
    static constexpr Entry kTable[] = {
        {"sendVstEvents", &CVstHost::CanDoSendVstEvents},
        {"sendVstMidiEvent", &CVstHost::CanDoSendVstMidiEvent},
        {"sendVstTimeInfo", &CVstHost::CanDoSendVstTimeInfo},
        {"receiveVstEvents", &CVstHost::CanDoReceiveVstEvents},
        {"receiveVstMidiEvent", &CVstHost::CanDoReceiveVstMidiEvent},
        {"receiveVstTimeInfo", &CVstHost::CanDoReceiveVstTimeInfo},
        {"reportConnectionChanges", &CVstHost::CanDoReportConnectionChanges},
        {"acceptIOChanges", &CVstHost::CanDoAcceptIOChanges},
        {"sizeWindow", &CVstHost::CanDoSizeWindow},
        {"asyncProcessing", &CVstHost::CanDoAsyncProcessing},
        {"offline", &CVstHost::CanDoOffline},
        {"supplyIdle", &CVstHost::CanDoSupplyIdle},
        {"supportShell", &CVstHost::CanDoSupportShell},
        {"openFileSelector", &CVstHost::CanDoOpenFileSelector},
        {"editFile", &CVstHost::CanDoEditFile},
        {"closeFileSelector", &CVstHost::CanDoCloseFileSelector},
        {"startStopProcess", &CVstHost::CanDoStartStopProcess},
        {"shellCategory", &CVstHost::CanDoShellCategory},
        {"sendVstMidiEventFlagIsRealtime", &CVstHost::CanDoSendVstMidiEventFlagIsRealtime},
    };
    // The terminator is compared too, so the whole text must match: for "offline" that is 8 bytes,
    // and "offlineX" fails on the last one.
    for (const Entry& entry : kTable) {
        // Reads no further than the entry and its terminator, whatever the plug-in passed.
        if (std::strncmp(what, entry.text, std::strlen(entry.text) + 1) == 0) return (this->*entry.answer)();
    }
    return false;
}

bool CVstHost::CanDoSendVstEvents() { return false; }
bool CVstHost::CanDoSendVstMidiEvent() { return false; }
bool CVstHost::CanDoSendVstTimeInfo() { return true; }
bool CVstHost::CanDoReceiveVstEvents() { return false; }
bool CVstHost::CanDoReceiveVstMidiEvent() { return false; }
bool CVstHost::CanDoReceiveVstTimeInfo() { return false; }
bool CVstHost::CanDoReportConnectionChanges() { return false; }
bool CVstHost::CanDoAcceptIOChanges() { return false; }
bool CVstHost::CanDoSizeWindow() { return true; }
bool CVstHost::CanDoAsyncProcessing() { return false; }
bool CVstHost::CanDoSupplyIdle() { return false; }
bool CVstHost::CanDoSupportShell() { return false; }
bool CVstHost::CanDoOffline() { return false; }
bool CVstHost::CanDoOpenFileSelector() { return false; }
bool CVstHost::CanDoEditFile() { return false; }
bool CVstHost::CanDoCloseFileSelector() { return false; }
bool CVstHost::CanDoStartStopProcess() { return false; }
bool CVstHost::CanDoShellCategory() { return false; }
bool CVstHost::CanDoSendVstMidiEventFlagIsRealtime() { return false; }

intptr_t CVstHost::OnGetLanguage(CVstEffect*) { return 1; }
intptr_t CVstHost::OnOpenWindow(CVstEffect*) { return 0; }
void CVstHost::OnCloseWindow(CVstEffect*, void*) {}
intptr_t CVstHost::OnGetDirectory(CVstEffect*) { return 0; }
void CVstHost::OnUpdateDisplay(CVstEffect*) {}
void CVstHost::OnBeginEdit(CVstEffect*, int32_t) {}
void CVstHost::OnEndEdit(CVstEffect*, int32_t) {}
intptr_t CVstHost::OnOpenFileSelector(CVstEffect*, void*) { return 0; }
intptr_t CVstHost::OnCloseFileSelector(CVstEffect*, void*) { return 0; }
void CVstHost::OnEditFile(CVstEffect*, void*) {}
void CVstHost::OnGetChunkFile(CVstEffect*, void*) {}
intptr_t CVstHost::OnGetInputSpeakerArrangement(CVstEffect*) { return 0; }

// ---- the chain -------------------------------------------------------------------------------------

bool CVstHost::AddPlugin(CVstPlugin* plugin) {
    // The list owns the pointer from here on. A null is stored as well, and Start fails when it
    // reaches that entry.
    m_plugins.emplace_back(plugin);
    return true;
}

bool CVstHost::Idle() {
    bool any = false;
    for (const auto& plugin : m_plugins) {
        CVstEffectEditor* editor = plugin ? plugin->GetEffect().GetEditor() : nullptr;
        if (editor != nullptr && editor->IsOpen()) {
            editor->Idle();
            any = true;
        }
    }
    return any;
}

bool CVstHost::Start() {
    if (!LoadPlugins()) {
        Stop();
        return false;
    }
    // Stop empties the list this loop walks, so each failure path must return straight after it.
    // No instance is opened until the whole list has been created.
    for (const auto& plugin : m_plugins) {
        if (!plugin) {
            Stop();
            return false;
        }
        // The entry point is the plug-in's code: a mark names it until the call returns.
        const std::string path = plugin->GetPath();
        if (!path.empty()) MarkVstPluginOpening(path);
        const bool created = plugin->CreateInstance();
        // Unmarked before the result is looked at, so an ordinary failure leaves no mark behind.
        if (!path.empty()) UnmarkVstPluginOpening(path);
        if (!created) {
            // Reported before Stop, which destroys the plug-in whose error text this is.
            if (!plugin->GetError().empty()) ReportVstPluginProblem(path, plugin->GetError());
            Stop();
            return false;
        }
    }
    if (!OpenPlugins()) {
        Stop();
        return false;
    }
    if (!m_engine.Init(this)) {
        Stop();
        return false;
    }
    return true;
}

bool CVstHost::OpenPlugins() {
    for (const auto& plugin : m_plugins) {
        CVstEffect* effect = plugin ? &plugin->GetEffect() : nullptr;
        const std::string path = plugin ? plugin->GetPath() : std::string();
        if (!path.empty()) MarkVstPluginOpening(path);
        // From here ok carries the sequence: after a failed step the later ones are skipped, while
        // the unmarking and the clean-up below still run. A null entry counts as a failure.
        bool ok = effect != nullptr && effect->Open();
        // Goes through Dispatch, so the plug-in is told what this host's handler would answer if
        // it asked itself.
        if (ok) ok = effect->SetSampleRate(static_cast<float>(Dispatch(effect, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f)));
        if (ok) ok = effect->SetBlockSize(11025);
        if (ok) ok = effect->Resume();
        // VST expects the block size to change while an instance is suspended, so the final size
        // is set between this call and the last Resume.
        if (ok) ok = effect->Suspend();
        if (ok) effect->SetBlockSize(static_cast<int>(Dispatch(effect, audioMasterGetBlockSize, 0, 0, nullptr, 0.0f)));
        if (ok) ok = effect->Resume();
        if (!path.empty()) UnmarkVstPluginOpening(path);
        if (!ok) {
            // Closes the earlier plug-ins too. Start then calls Stop, whose own pass skips the
            // instances closed here.
            ClosePlugins();
            return false;
        }
    }
    return true;
}

// The engine must be halted before the instances it works with are closed, and closing must
// precede unloading, since effClose runs the plug-in's code.
bool CVstHost::Stop() {
    bool result = m_engine.StopTimer();
    // The call stands left of && so that it is made even after an earlier failure; the other way
    // round, one failed step would skip the rest.
    result = m_engine.Shutdown() && result;
    result = ClosePlugins() && result;
    result = UnloadPlugins() && result;
    return result;
}

// Goes on after a failure. An entry that is null or has no instance turns the answer false without
// holding up the others, so Stop can return false after a Start that failed halfway.
bool CVstHost::ClosePlugins() {
    bool result = true;
    for (const auto& plugin : m_plugins) {
        if (!plugin) {
            result = false;
            continue;
        }
        CVstEffect& effect = plugin->GetEffect();
        if (effect.GetAEffect() == nullptr) {
            result = false;
            continue;
        }
        // Lets this run twice, since effClose must not reach the same instance a second time.
        if (effect.IsClosed()) continue;
        result = effect.Suspend() && result;
        result = effect.Close() && result;
    }
    return result;
}

bool CVstHost::UnloadPlugins() {
    bool result = true;
    while (!m_plugins.empty()) {
        // Taken out of the list before Unload runs, so code that walks the list meanwhile does not
        // meet a half-unloaded plug-in. The local owner destroys it at the end of the turn,
        // whatever Unload answered.
        std::unique_ptr<CVstPlugin> plugin = std::move(m_plugins.front());
        m_plugins.erase(m_plugins.begin());
        if (!plugin) {
            result = false;
            continue;
        }
        result = plugin->Unload() && result;
    }
    return result;
}
