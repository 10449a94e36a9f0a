/*
 * Wraps a plug-in's AEffect in a CVstEffect and keeps a process-wide map from the one to the
 * other, so that a callback holding only the AEffect can find its wrapper. Attach registers the
 * pair, then builds the buffers and, if the plug-in has one, the editor state; Detach undoes this.
 * Most calls reach the plug-in through Dispatch, while parameters and audio use their own function
 * pointers. The editor sends its calls through the owning effect, so it must be closed while that
 * effect is still attached.
 */
#include "playback/vst/VstEffect.h"

#include <cstring>
#include <map>
#include <shared_mutex>

// ---- registry -------------------------------------------------------------------------------------

namespace {
// Changed only while no render thread runs; read by callbacks on any thread.
std::shared_mutex g_registryLock;
// Made by the first registration and released with the last entry; a null map therefore means that
// nothing is registered.
std::unique_ptr<std::map<AEffect*, CVstEffect*>> g_registry;
}  // namespace

// Registering a known AEffect again replaces its wrapper and adds no second entry.
bool RegisterVstEffect(AEffect* effect, CVstEffect* wrapper) {
    std::unique_lock lock(g_registryLock);
    try {
        if (!g_registry) g_registry = std::make_unique<std::map<AEffect*, CVstEffect*>>();
        (*g_registry)[effect] = wrapper;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Searches by wrapper, not by key, so it never needs the AEffect pointer and also works after the
// plug-in has been closed.
bool UnregisterVstEffect(CVstEffect* wrapper) {
    std::unique_lock lock(g_registryLock);
    if (!g_registry) return false;
    for (auto it = g_registry->begin(); it != g_registry->end(); ++it) {
        if (it->second == wrapper) {
            g_registry->erase(it);
            if (g_registry->empty()) g_registry.reset();
            return true;
        }
    }
    return false;
}

// The lock covers the lookup alone; the caller uses the returned wrapper after it is released, so
// the wrapper must outlive that use.
CVstEffect* FindVstEffect(AEffect* effect) {
    std::shared_lock lock(g_registryLock);
    if (!g_registry) return nullptr;
    auto it = g_registry->find(effect);
    return it == g_registry->end() ? nullptr : it->second;
}

size_t CountVstEffects() {
    std::shared_lock lock(g_registryLock);
    return g_registry ? g_registry->size() : 0;
}

// ---- editor state ---------------------------------------------------------------------------------

bool CVstEffectEditor::GetRect(CRect& rect) {
    ERect* area = nullptr;
    if (!m_pEffect->Dispatch(effEditGetRect, 0, 0, &area, 0.0f)) return false;
    // Dispatch returning true says only that the plug-in was called, so the pointer it was to fill
    // needs its own check.
    if (area == nullptr) return false;
    rect = CRect(area->left, area->top, area->right, area->bottom);
    return true;
}

bool CVstEffectEditor::Open(IVstEditorWindow* window) {
    if (window == nullptr) return false;
    if (!m_pEffect->Dispatch(effEditOpen, 0, 0, window->GetNativeHandle(), 0.0f)) return false;
    // Remembered only once the open call has gone out, because Close takes a set window as the
    // sign that the plug-in is owed effEditClose.
    m_pWindow = window;
    return true;
}

// A second Close, or one without an Open, sends nothing and returns true.
bool CVstEffectEditor::Close() {
    bool result = true;
    if (m_pWindow != nullptr) result = m_pEffect->Dispatch(effEditClose, 0, 0, nullptr, 0.0f);
    m_pWindow = nullptr;
    return result;
}

bool CVstEffectEditor::Idle() {
    return m_pEffect->Dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
}

// ---- instance -------------------------------------------------------------------------------------

CVstEffect::~CVstEffect() {
    // The editor goes first, since closing it dispatches through m_pEffect. No effClose is sent
    // from here; that is left to Close.
    if (m_pEffect != nullptr) {
        DeleteEditor();
        UnregisterVstEffect(this);
    }
    m_buffers.Free();
}

// Refuses a null pointer, a wrong magic number or channel counts out of range before anything is
// registered, so those failures leave the wrapper as it was.
bool CVstEffect::Attach(AEffect* effect) {
    if (effect == nullptr || effect->magic != kEffectMagic) return false;
    // Counts outside the range would size the tables and buffers from nonsense.
    if (effect->numInputs < 0 || effect->numInputs > kMaxChannels || effect->numOutputs < 0 ||
        effect->numOutputs > kMaxChannels)
        return false;
    if (!RegisterVstEffect(effect, this)) return false;
    m_pEffect = effect;
    m_bClosed = false;
    m_bBypass = false;
    m_bypassParam = -1;
    bool ok = m_buffers.Allocate(effect->numInputs, effect->numOutputs);
    if (ok && (effect->flags & effFlagsHasEditor) != 0) {
        try {
            m_pEditor = std::make_unique<CVstEffectEditor>(this);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (!ok) {
        // Takes back the registration and any buffers, so a failed Attach leaves m_pEffect null.
        Detach();
        return false;
    }
    return true;
}

void CVstEffect::DeleteEditor() {
    if (m_pEditor) {
        m_pEditor->Close();
        m_pEditor.reset();
    }
}

// Forgets the plug-in without closing it. The editor must go before m_pEffect is nulled, or its
// effEditClose would never reach the plug-in. The result tells whether a registration was found.
bool CVstEffect::Detach() {
    DeleteEditor();
    m_buffers.Free();
    bool result = UnregisterVstEffect(this);
    m_pEffect = nullptr;
    return result;
}

// The return value says whether the plug-in could be called; what it answered comes only through
// result, which stays untouched when no call was made.
bool CVstEffect::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt, intptr_t* result) {
    if (m_pEffect == nullptr || m_pEffect->dispatcher == nullptr) return false;
    intptr_t answer = m_pEffect->dispatcher(m_pEffect, opcode, index, value, ptr, opt);
    if (result != nullptr) *result = answer;
    return true;
}

bool CVstEffect::Open() { return Dispatch(effOpen, 0, 0, nullptr, 0.0f); }

bool CVstEffect::Close() {
    if (m_pEffect == nullptr) return false;
    // The editor has to close before effClose ends the instance. With it gone, a later Detach or
    // destructor sends the plug-in nothing more. The registration and m_pEffect stay until then.
    DeleteEditor();
    m_bClosed = true;
    return Dispatch(effClose, 0, 0, nullptr, 0.0f);
}

// The value argument is the switch: 1 turns processing on, 0 turns it off.
bool CVstEffect::Resume() { return Dispatch(effMainsChanged, 0, 1, nullptr, 0.0f); }
bool CVstEffect::Suspend() { return Dispatch(effMainsChanged, 0, 0, nullptr, 0.0f); }
bool CVstEffect::SetSampleRate(float rate) { return Dispatch(effSetSampleRate, 0, 0, nullptr, rate); }
bool CVstEffect::SetBlockSize(int frames) { return Dispatch(effSetBlockSize, 0, frames, nullptr, 0.0f); }

bool CVstEffect::CallForText(int32_t opcode, int32_t index, CString& text) {
    if (m_pEffect == nullptr) return false;
    // The plug-in gets kTextBytes zeroed bytes; the rest of the block takes in what careless
    // plug-ins write past it, and is never read.
    char buffer[kTextBytes * 4] = {};
    if (!Dispatch(opcode, index, 0, buffer, 0.0f)) return false;
    // The search stops at kTextBytes, so text without a zero in that range is cut to exactly that
    // length. On failure the caller's text is unchanged.
    const void* end = std::memchr(buffer, 0, kTextBytes);
    size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - buffer) : kTextBytes;
    text = CString(buffer, static_cast<int>(length));
    return true;
}

bool CVstEffect::GetParamName(int index, CString& text) { return CallForText(effGetParamName, index, text); }
bool CVstEffect::GetParamLabel(int index, CString& text) { return CallForText(effGetParamLabel, index, text); }
bool CVstEffect::GetParamDisplay(int index, CString& text) { return CallForText(effGetParamDisplay, index, text); }
bool CVstEffect::GetVendorString(CString& text) { return CallForText(effGetVendorString, 0, text); }
bool CVstEffect::GetProductString(CString& text) { return CallForText(effGetProductString, 0, text); }

bool CVstEffect::GetParameterProperties(int index, VstParameterProperties* properties) {
    intptr_t answer = 0;
    // Needs both a delivered call and an answer of exactly 1; otherwise the contents of properties
    // are not to be relied on.
    return Dispatch(effGetParameterProperties, index, 0, properties, 0.0f, &answer) && answer == 1;
}

bool CVstEffect::CanDoBypass() {
    char name[] = "bypass";
    intptr_t answer = 0;
    // Only 1 counts as yes, so 0 (don't know) and -1 (no) both give false.
    return Dispatch(effCanDo, 0, 0, name, 0.0f, &answer) && answer == 1;
}

bool CVstEffect::SetBypass(bool bypass) { return Dispatch(effSetBypass, 0, bypass ? 1 : 0, nullptr, 0.0f); }
bool CVstEffect::ProcessEvents(VstEvents* events) { return Dispatch(effProcessEvents, 0, 0, events, 0.0f); }

// Calls the plug-in's own function pointer, not the dispatcher; keeping the index within its
// parameters is up to the caller.
bool CVstEffect::SetParameter(int index, float value) {
    if (m_pEffect == nullptr || m_pEffect->setParameter == nullptr) return false;
    m_pEffect->setParameter(m_pEffect, index, value);
    return true;
}

bool CVstEffect::GetParameter(int index, float& value) {
    if (m_pEffect == nullptr || m_pEffect->getParameter == nullptr) return false;
    value = m_pEffect->getParameter(m_pEffect, index);
    return true;
}

// The accumulating call: the plug-in adds to what the output buffers already hold, whereas
// ProcessReplacing overwrites them.
bool CVstEffect::Process(float** inputs, float** outputs, int frames) {
    if (m_pEffect == nullptr || m_pEffect->process == nullptr) return false;
    // A request for 30000 frames renders 24000, the length of an owned buffer, and still returns
    // true.
    if (frames > CVstChannelBuffers::kBufferFrames) frames = CVstChannelBuffers::kBufferFrames;
    m_pEffect->process(m_pEffect, inputs, outputs, frames);
    return true;
}

bool CVstEffect::ProcessReplacing(float** inputs, float** outputs, int frames) {
    // False here means that nothing was rendered and the outputs keep their earlier samples.
    if (m_pEffect == nullptr || m_pEffect->processReplacing == nullptr) return false;
    if (frames > CVstChannelBuffers::kBufferFrames) frames = CVstChannelBuffers::kBufferFrames;
    m_pEffect->processReplacing(m_pEffect, inputs, outputs, frames);
    return true;
}

// Reads the plug-in's current flags, whereas the editor object is made only from the flags seen in
// Attach.
bool CVstEffect::HasEditor() const { return m_pEffect != nullptr && (m_pEffect->flags & effFlagsHasEditor) != 0; }
bool CVstEffect::CanReplacing() const {
    return m_pEffect != nullptr && (m_pEffect->flags & effFlagsCanReplacing) != 0;
}
