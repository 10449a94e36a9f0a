// One plug-in instance as the host holds it: every call from the host into the plug-in goes through
// CVstEffect, which answers false while there is no instance. It also keeps the instance's channel
// buffers, its editor state and its bypass state.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Geometry.h"
#include "platform/vst/VstInterface.h"
#include "playback/vst/VstChannelBuffers.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CVstEffect;

// The window that holds a plug-in's editor, as the host needs it: its native handle (given to the
// plug-in), its outer rectangle and client size, and moving it. The user interface supplies it.
class IVstEditorWindow {
public:
    virtual ~IVstEditorWindow() = default;
    virtual void* GetNativeHandle() const = 0;
    virtual CRect GetWindowRect() const = 0;
    virtual CSize GetClientSize() const = 0;
    virtual bool MoveWindow(int x, int y, int width, int height) = 0;
};

// The editor state of an instance whose plug-in has an editor; the window is set while it is open.
class CVstEffectEditor {
public:
    explicit CVstEffectEditor(CVstEffect* effect) : m_pEffect(effect) {}

    // The editor's rectangle (left, top, right, bottom); false when the plug-in supplies none.
    bool GetRect(CRect& rect);
    // Hands the window to the plug-in (effEditOpen); the window becomes the editor window.
    bool Open(IVstEditorWindow* window);
    // effEditClose while a window is set; the window is forgotten.
    bool Close();
    bool Idle();

    CVstEffect* GetEffect() const { return m_pEffect; }
    IVstEditorWindow* GetWindow() const { return m_pWindow; }
    bool IsOpen() const { return m_pWindow != nullptr; }

private:
    CVstEffect* m_pEffect;
    IVstEditorWindow* m_pWindow = nullptr;  // not owned
};

class CVstEffect {
public:
    // Input and output counts an instance may report: outside 0..64 it is refused.
    static constexpr int32_t kMaxChannels = 64;
    // Bytes every text call hands the plug-in, zeroed; the text ends at the first zero or the last byte.
    static constexpr size_t kTextBytes = 256;

    CVstEffect() = default;
    ~CVstEffect();
    CVstEffect(const CVstEffect&) = delete;
    CVstEffect& operator=(const CVstEffect&) = delete;

    // Takes the instance: magic number and channel counts checked, registered, buffers allocated,
    // editor state created for a plug-in with an editor.
    bool Attach(AEffect* effect);
    bool Detach();

    bool Open();
    bool Close();  // editor state deleted, then effClose
    bool Resume();
    bool Suspend();
    bool SetSampleRate(float rate);
    bool SetBlockSize(int frames);
    bool GetParamName(int index, CString& text);
    bool GetParamLabel(int index, CString& text);
    bool GetParamDisplay(int index, CString& text);
    bool GetVendorString(CString& text);
    bool GetProductString(CString& text);
    bool GetParameterProperties(int index, VstParameterProperties* properties);
    bool CanDoBypass();
    bool SetBypass(bool bypass);
    bool ProcessEvents(VstEvents* events);
    bool Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt, intptr_t* result = nullptr);
    bool SetParameter(int index, float value);
    bool GetParameter(int index, float& value);
    bool Process(float** inputs, float** outputs, int frames);
    bool ProcessReplacing(float** inputs, float** outputs, int frames);
    bool HasEditor() const;
    bool CanReplacing() const;

    AEffect* GetAEffect() const { return m_pEffect; }
    CVstEffectEditor* GetEditor() const { return m_pEditor.get(); }
    CVstChannelBuffers& GetBuffers() { return m_buffers; }

    // Set by automation callbacks (on any thread), read by the render step.
    bool IsBypassed() const { return m_bBypass.load(std::memory_order_relaxed); }
    void SetBypassed(bool bypass) { m_bBypass.store(bypass, std::memory_order_relaxed); }
    int32_t GetBypassParameter() const { return m_bypassParam.load(std::memory_order_relaxed); }
    void SetBypassParameter(int32_t index) { m_bypassParam.store(index, std::memory_order_relaxed); }
    // True once effClose was sent to the attached instance (nothing is sent to it again).
    bool IsClosed() const { return m_bClosed; }

private:
    bool CallForText(int32_t opcode, int32_t index, CString& text);
    void DeleteEditor();

    AEffect* m_pEffect = nullptr;
    std::unique_ptr<CVstEffectEditor> m_pEditor;
    CVstChannelBuffers m_buffers;
    std::atomic<bool> m_bBypass{false};
    std::atomic<int32_t> m_bypassParam{-1};
    bool m_bClosed = false;
};

// The process-wide map from a live instance to its wrapper, so the host callback can tell who calls.
bool RegisterVstEffect(AEffect* effect, CVstEffect* wrapper);
bool UnregisterVstEffect(CVstEffect* wrapper);
CVstEffect* FindVstEffect(AEffect* effect);
// Entries of the map (0 when it does not exist).
size_t CountVstEffects();
