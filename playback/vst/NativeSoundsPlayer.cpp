/*
 * Runs VST plug-ins behind the calls of a MIDI output device. OpenVstDevice makes and starts the
 * one player and the engine's timer; short messages then go to the engine's queue until
 * CloseVstDevice stops and deletes the player. LoadPlugins opens the plug-ins listed in the
 * settings. The player also answers the plug-ins' host callbacks and owns their editor windows and
 * parameter dialogs, held in two maps by plug-in index. m_windowsLock guards those maps, because
 * callbacks can come from other threads, which post a message instead of touching a window.
 */
#include "playback/vst/NativeSoundsPlayer.h"

#include "playback/vst/VstPluginGuard.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/sys/Registry.h"
#include "platform/ui/WinThread.h"

#include <bit>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr intptr_t kSampleRate = 44100;
// 4410 samples at 44100 per second are a tenth of a second.
constexpr intptr_t kBlockSize = 4410;
constexpr intptr_t kVendorVersion = 100;
constexpr size_t kHostTextLimit = 64;
// A registry path value longer than this is not a path.
constexpr DWORD kLargestPathValue = 64 * 1024;

void CopyHostText(char* text, const char* value) {
    if (text == nullptr) return;
    const size_t length = std::min(std::strlen(value), kHostTextLimit);
    std::memcpy(text, value, length);
    text[length] = '\0';
}

// Reads a REG_SZ value of the key under HKEY_LOCAL_MACHINE, else under HKEY_CURRENT_USER. Empty
// when neither holds it or it is not a string.
std::string ReadLibraryValue(const char* key, const char* value) {
    // The machine-wide key is tried first. The search moves on to the user's key when the key or
    // value is missing; a value found but of the wrong type or too long ends it with an empty
    // result.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY handle = nullptr;
        if (RegOpenKey(root, key, &handle) != ERROR_SUCCESS) continue;
        DWORD type = REG_NONE;
        DWORD size = 0;
        LONG result = RegQueryValueEx(handle, value, nullptr, &type, nullptr, &size);
        if (result != ERROR_SUCCESS) {
            RegCloseKey(handle);
            continue;
        }
        std::string text;
        if (type == REG_SZ && size <= kLargestPathValue) {
            // One byte more than the value's size, closed with a zero byte.
            std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
            DWORD got = size;
            // The value can change between the two calls, so the type is checked again, and the
            // end is set at the smaller of both sizes, which stays inside the buffer. Taking the
            // text as a C string drops the zero that a stored string usually ends with.
            result = RegQueryValueEx(handle, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
            if (result == ERROR_SUCCESS && type == REG_SZ) {
                buffer[std::min<size_t>(got, size)] = '\0';
                text = buffer.data();
            }
        }
        RegCloseKey(handle);
        return text;
    }
    return {};
}

}  // namespace

// ---- the default plug-in ---------------------------------------------------------------------------

bool IsReadablePluginFile(const std::string& path) {
    // Accepts an absolute path to a regular file that this process may read. stat follows symbolic
    // links, so a link to such a file passes; a folder does not.
    if (path.empty() || path[0] != '/') return false;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return access(path.c_str(), R_OK) == 0;
}

std::string FindInstrumentsPluginPath() {
    std::string path = ReadLibraryValue("Software\\Garritan\\Instruments for Finale 2009\\Plugins\\VST\\000", "path");
    return IsReadablePluginFile(path) ? path : std::string();
}

std::string FindOrchestraPluginPath() {
    // Here the registry holds a folder, not a file, so the file name is added: /opt/vst and
    // /opt/vst/ both give /opt/vst/PersonalOrchestraVST.so.
    std::string folder = ReadLibraryValue("Software\\Native Instruments\\GARRITAN PERSONAL ORCHESTRA", "InstallVSTDIR");
    if (folder.empty()) return {};
    if (folder.back() != '/') folder += '/';
    std::string path = folder + "PersonalOrchestraVST.so";
    return IsReadablePluginFile(path) ? path : std::string();
}

std::string GetDefaultVstPluginPath() {
    std::string path = FindInstrumentsPluginPath();
    if (path.empty()) path = FindOrchestraPluginPath();
    return path;
}

// ---- the player ------------------------------------------------------------------------------------

CNativeSoundsPlayer::CNativeSoundsPlayer() : m_windowThread(GetCurrentThreadId()) {}

CNativeSoundsPlayer::~CNativeSoundsPlayer() {
    // Done here, while the object is still a full CNativeSoundsPlayer: once the base destructor
    // runs, callbacks from closing editors would no longer reach these overrides.
    DeleteWindows();
}

CNativeSoundsPlayer* CNativeSoundsPlayer::GetPlayer() {
    return dynamic_cast<CNativeSoundsPlayer*>(CVstHost::GetHost());
}

bool CNativeSoundsPlayer::IsWindowThread() const {
    return GetCurrentThreadId() == m_windowThread;
}

void CNativeSoundsPlayer::DeleteWindows() {
    std::map<int32_t, std::unique_ptr<CVstEditorWnd>> editors;
    std::map<int32_t, std::unique_ptr<CNativeEffectParamsDialog>> parameters;
    {
        // The maps are emptied under the lock and the windows die after it is released: OnAutomate
        // and OnSizeWindow take this lock too, and one thread must not lock a std::mutex twice.
        std::lock_guard<std::mutex> lock(m_windowsLock);
        editors.swap(m_editors);
        parameters.swap(m_parameters);
    }
    // Destroyed outside the lock: an editor closing may call back into the host.
    parameters.clear();
    editors.clear();
}

bool CNativeSoundsPlayer::Stop() {
    // Windows go first, since an editor window works on an editor that belongs to a plug-in.
    DeleteWindows();
    return CVstHost::Stop();
}

bool CNativeSoundsPlayer::LoadPlugins() {
    const std::string text = AppGetHiddenString(PROP_VST_PLUGIN_PATH).GetString();
    if (text.find('\n') == std::string::npos) return false;
    // A plug-in whose opening never returned in an earlier run is left out until it is added again.
    std::vector<std::string> paths;
    for (const std::string& path : ParseVstPluginList(text)) {
        if (!path.empty() && IsVstPluginMarked(path)) {
            ReportVstPluginLeftOut(path);
            continue;
        }
        paths.push_back(path);
    }
    if (paths.empty()) return false;
    PrepareVstPluginOpening(paths);
    for (const std::string& path : paths) {
        auto* plugin = new (std::nothrow) CVstPlugin;
        // Once AddPlugin succeeds the host holds the plug-in, so a failed Load below does not
        // delete it here.
        if (plugin == nullptr || !AddPlugin(plugin)) {
            delete plugin;
            return false;
        }
        // Loading runs the module's own start-up code.
        if (!path.empty()) MarkVstPluginOpening(path);
        const bool loaded = plugin->Load(path.c_str());
        // Taken off whether or not the load worked, so that a mark survives only if Load did not
        // come back; the loop above then leaves that path out on the next run. One failed load
        // ends the whole call with false.
        if (!path.empty()) UnmarkVstPluginOpening(path);
        if (!loaded) {
            ReportVstPluginProblem(path, plugin->GetError());
            return false;
        }
    }
    return true;
}

CVstEditorWnd* CNativeSoundsPlayer::GetEditorWindow(int index) const {
    std::lock_guard<std::mutex> lock(m_windowsLock);
    // The lock covers the lookup alone; the pointer stays good until DeleteWindows.
    auto it = m_editors.find(index);
    return it == m_editors.end() ? nullptr : it->second.get();
}

CNativeEffectParamsDialog* CNativeSoundsPlayer::GetParametersDialog(int index) const {
    std::lock_guard<std::mutex> lock(m_windowsLock);
    auto it = m_parameters.find(index);
    return it == m_parameters.end() ? nullptr : it->second.get();
}

int CNativeSoundsPlayer::FindEditorWindowIndex(const CVstEditorWnd* window) const {
    std::lock_guard<std::mutex> lock(m_windowsLock);
    for (const auto& [index, editor] : m_editors)
        if (editor.get() == window) return index;
    return -1;
}

bool CNativeSoundsPlayer::CreateEditorWindow(CVstEditorWnd& window, CVstPlugin* plugin) {
    CVstEffectEditor* editor = plugin->GetEffect().GetEditor();
    if (editor == nullptr) return false;
    // Many plug-ins build their editor, and only then know its size, when it opens: without a
    // rectangle the window starts at the default size and then takes the one the open editor gives.
    CRect rect;
    const bool sized = editor->GetRect(rect);
    if (!window.CreateEditor(editor, sized ? rect : CRect(), AfxGetMainWnd())) return false;
    if (!sized && editor->GetRect(rect) && rect.Width() > 0 && rect.Height() > 0)
        SizeWindowToClient(&window, rect.Width(), rect.Height());
    window.SetListener(this);
    return true;
}

bool CNativeSoundsPlayer::ShowEditor(int index) {
    if (CVstEditorWnd* shown = GetEditorWindow(index)) {
        shown->ShowWindow(SW_SHOW);
        return true;
    }
    // The sign is checked before the cast, because -1 would turn into a huge size_t.
    CVstPlugin* plugin = index >= 0 ? GetPlugin(static_cast<size_t>(index)) : nullptr;
    if (plugin == nullptr) return false;
    auto window = std::make_unique<CVstEditorWnd>();
    if (!CreateEditorWindow(*window, plugin)) return false;
    CVstEditorWnd* raw = window.get();
    {
        std::lock_guard<std::mutex> lock(m_windowsLock);
        // Stored before it is shown, so that callbacks during the first display can find it by its
        // editor. ShowWindow runs outside the lock, because such a callback takes the lock itself.
        m_editors[index] = std::move(window);
    }
    raw->ShowWindow(SW_SHOW);
    return true;
}

bool CNativeSoundsPlayer::HideEditor(int index) {
    CVstEditorWnd* window = GetEditorWindow(index);
    if (window == nullptr) return false;
    window->ShowWindow(SW_HIDE);
    return true;
}

bool CNativeSoundsPlayer::IsEditorVisible(int index) const {
    CVstEditorWnd* window = GetEditorWindow(index);
    // The window object can outlive its native window, so the handle is tested before visibility.
    return window != nullptr && window->GetSafeHwnd() != nullptr && window->IsWindowVisible();
}

bool CNativeSoundsPlayer::ShowParameters(int index) {
    if (CNativeEffectParamsDialog* shown = GetParametersDialog(index)) {
        shown->ShowWindow(SW_SHOW);
        return true;
    }
    CVstPlugin* plugin = index >= 0 ? GetPlugin(static_cast<size_t>(index)) : nullptr;
    auto dialog = std::make_unique<CNativeEffectParamsDialog>(plugin, AfxGetMainWnd());
    if (!dialog->Create(357, AfxGetMainWnd())) return false;
    dialog->SetListener(this);
    CNativeEffectParamsDialog* raw = dialog.get();
    {
        std::lock_guard<std::mutex> lock(m_windowsLock);
        m_parameters[index] = std::move(dialog);
    }
    raw->ShowWindow(SW_SHOW);
    return true;
}

bool CNativeSoundsPlayer::HideParameters(int index) {
    CNativeEffectParamsDialog* dialog = GetParametersDialog(index);
    if (dialog == nullptr) return false;
    dialog->ShowWindow(SW_HIDE);
    return true;
}

bool CNativeSoundsPlayer::AreParametersVisible(int index) const {
    CNativeEffectParamsDialog* dialog = GetParametersDialog(index);
    return dialog != nullptr && dialog->GetSafeHwnd() != nullptr && dialog->IsWindowVisible();
}

void CNativeSoundsPlayer::OnWindowClosed() {
    if (CNativePlaybackSetupDialog* setup = CNativePlaybackSetupDialog::GetOpenDialog()) setup->UpdateButtons();
}

int CNativeSoundsPlayer::FindEditorIndex(const CVstEffectEditor* editor) const {
    // No lock is taken here: the caller must already hold m_windowsLock, as OnAutomate and
    // OnSizeWindow do. Locking again could hang the thread.
    for (const auto& [index, window] : m_editors)
        if (window && window->GetEditor() == editor) return index;
    return -1;
}

void CNativeSoundsPlayer::UpdateParameterRow(int index, int parameter, float value) {
    if (CNativeEffectParamsDialog* dialog = GetParametersDialog(index)) dialog->SetParameterValue(parameter, value);
}

void CNativeSoundsPlayer::OnAutomate(CVstEffect* caller, int32_t index, float value) {
    CVstEffectEditor* editor = caller != nullptr ? caller->GetEditor() : nullptr;
    if (editor == nullptr || !editor->IsOpen()) return;
    int plugin = -1;
    HWND target = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_windowsLock);
        plugin = FindEditorIndex(editor);
        // There is a row to update only if the plug-in has both an editor window and a parameters
        // dialog. The map is searched directly, because GetParametersDialog would take the lock
        // again.
        if (plugin < 0 || m_parameters.find(plugin) == m_parameters.end()) return;
        target = m_editors[plugin]->GetSafeHwnd();
    }
    // The lock has been released by now, because UpdateParameterRow takes it. On another thread
    // the value is posted rather than sent, so the caller does not wait for the window; the
    // float's bits travel in lParam, 0.5 as 0x3F000000.
    if (IsWindowThread()) {
        UpdateParameterRow(plugin, index, value);
        return;
    }
    // The editor window takes it on its own thread and finds the plug-in's dialog again there.
    if (target != nullptr)
        ::PostMessage(target, WM_VST_AUTOMATE, static_cast<WPARAM>(static_cast<uint32_t>(index)),
                      static_cast<LPARAM>(std::bit_cast<uint32_t>(value)));
}

bool CNativeSoundsPlayer::OnSizeWindow(CVstEffect* caller, int32_t width, intptr_t height) {
    // The base class handles the request on the window thread. Elsewhere the size is checked (1 to
    // 32767 each way) and posted to the editor window; true then means the message was queued, not
    // that the window has its new size.
    if (IsWindowThread()) return CVstHost::OnSizeWindow(caller, width, height);
    CVstEffectEditor* editor = caller != nullptr ? caller->GetEditor() : nullptr;
    if (editor == nullptr || !editor->IsOpen()) return false;
    if (width <= 0 || width > 32767 || height <= 0 || height > 32767) return false;
    HWND target = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_windowsLock);
        const int plugin = FindEditorIndex(editor);
        if (plugin < 0) return false;
        target = m_editors[plugin]->GetSafeHwnd();
    }
    return target != nullptr && ::PostMessage(target, WM_VST_SIZE_WINDOW, static_cast<WPARAM>(width),
                                              static_cast<LPARAM>(height)) != FALSE;
}

intptr_t CNativeSoundsPlayer::OnVersion(CVstEffect*) { return kVstVersion; }
intptr_t CNativeSoundsPlayer::OnPinConnected(CVstEffect*, int32_t, intptr_t) { return 1; }

intptr_t CNativeSoundsPlayer::OnGetTime(CVstEffect*, intptr_t) {
    // Each thread reads its own copy, taken under the engine's lock, never the record being written.
    thread_local VstTimeInfo copy{};
    // The returned address must outlive this call, which a thread_local copy does; the next call
    // on the same thread overwrites it.
    GetEngine().GetTimeInfo(copy);
    return reinterpret_cast<intptr_t>(&copy);
}

intptr_t CNativeSoundsPlayer::OnGetSampleRate(CVstEffect*) { return kSampleRate; }
intptr_t CNativeSoundsPlayer::OnGetBlockSize(CVstEffect*) { return kBlockSize; }
void CNativeSoundsPlayer::OnGetVendorString(CVstEffect*, char* text) { CopyHostText(text, "Brevandt Corporation"); }
void CNativeSoundsPlayer::OnGetProductString(CVstEffect*, char* text) { CopyHostText(text, "Kantorel Player"); }
intptr_t CNativeSoundsPlayer::OnGetVendorVersion(CVstEffect*) { return kVendorVersion; }
bool CNativeSoundsPlayer::CanDoSendVstEvents() { return true; }
bool CNativeSoundsPlayer::CanDoSendVstMidiEvent() { return true; }
bool CNativeSoundsPlayer::CanDoOpenFileSelector() { return true; }
bool CNativeSoundsPlayer::CanDoCloseFileSelector() { return true; }

// ---- the device ------------------------------------------------------------------------------------

uint32_t CountVstDevices() {
    const std::string paths = AppGetHiddenString(PROP_VST_PLUGIN_PATH).GetString();
    // One device at most, however many plug-ins are listed: two paths with a line break between
    // them give 1, while a list without a line break, or starting with one, gives 0.
    const size_t end = paths.find('\n');
    return end != std::string::npos && end > 0 ? 1 : 0;
}

uint32_t GetVstDeviceCaps(uintptr_t, tagEngineMidiOutCaps* caps, uint32_t size) {
    if (caps == nullptr || size != sizeof(tagEngineMidiOutCaps)) return ENGINE_MMSYSERR_INVALPARAM;
    *caps = tagEngineMidiOutCaps{};
    std::strcpy(caps->szPname, "VST plugins");
    caps->wTechnology = 7;  // software synthesizer
    caps->wVoices = 16;
    caps->wNotes = 1;
    caps->wChannelMask = 0xFFFF;
    return ENGINE_MMSYSERR_NOERROR;
}

uint32_t OpenVstDevice(void** handle, uint32_t device, uintptr_t, uintptr_t, uint32_t) {
    if (device != 0) return ENGINE_MMSYSERR_BADDEVICEID;
    if (handle == nullptr) return ENGINE_MMSYSERR_INVALPARAM;
    // A caller that ignores the result finds no device in its handle.
    *handle = nullptr;
    if (CNativeSoundsPlayer::GetPlayer() != nullptr) return ENGINE_MMSYSERR_ALLOCATED;
    auto* player = new (std::nothrow) CNativeSoundsPlayer;
    if (player == nullptr) return ENGINE_MMSYSERR_NOMEM;
    // The timer starts only after the host has started; if either fails, the player is deleted and
    // the handle stays null.
    if (player->Start() && player->GetEngine().StartTimer()) {
        *handle = player;
        return ENGINE_MMSYSERR_NOERROR;
    }
    delete player;
    return kMidiErrNoDevice;
}

namespace {
// The handle as the player, when it is the running one.
CNativeSoundsPlayer* PlayerOf(void* handle) {
    CNativeSoundsPlayer* player = CNativeSoundsPlayer::GetPlayer();
    // The address is compared, not followed, so the handle of a device already closed can be
    // passed in without touching freed memory.
    return handle != nullptr && handle == static_cast<void*>(player) ? player : nullptr;
}
}  // namespace

uint32_t CloseVstDevice(void* handle) {
    CNativeSoundsPlayer* player = PlayerOf(handle);
    if (player == nullptr) return ENGINE_MMSYSERR_INVALHANDLE;
    bool stopped = player->GetEngine().StopTimer();
    // Stop stands to the left of && so that it runs even when the timer failed to stop. On failure
    // the player is kept and its handle stays valid, so the close can be tried again.
    stopped = player->Stop() && stopped;
    if (!stopped) return kMidiErrStillPlaying;
    delete player;
    return ENGINE_MMSYSERR_NOERROR;
}

uint32_t ResetVstDevice(void* handle) {
    CNativeSoundsPlayer* player = PlayerOf(handle);
    if (player == nullptr) return ENGINE_MMSYSERR_INVALHANDLE;
    // Just the engine's timer is stopped and started here; the player and its handle stay the
    // same.
    player->GetEngine().StopTimer();
    player->GetEngine().StartTimer();
    return ENGINE_MMSYSERR_NOERROR;
}

uint32_t SendVstDeviceShortMsg(void* handle, uint32_t message) {
    CNativeSoundsPlayer* player = PlayerOf(handle);
    if (player == nullptr) return ENGINE_MMSYSERR_INVALHANDLE;
    // The message is queued, not played here; a refusal by the queue comes back as not ready.
    return player->GetEngine().QueueShortMsg(message) ? ENGINE_MMSYSERR_NOERROR : kMidiErrNotReady;
}

uint32_t RejectVstDeviceVolume(void*, uintptr_t) { return ENGINE_MMSYSERR_NOTSUPPORTED; }
