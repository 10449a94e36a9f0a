/*
 * Brings plug-in code into the process and takes it out again. Load or Bind supplies the entry
 * procedure, CreateInstance calls it and hands the answer to the embedded effect, and Unload
 * undoes both. The effect is detached before its module is closed, because the instance's code
 * lives in that module.
 */
#include "playback/vst/VstPlugin.h"

#include "platform/vst/VstModule.h"
#include "playback/vst/VstHost.h"

CVstPlugin::~CVstPlugin() {
    if (m_hModule != nullptr) {
        m_effect.Detach();
        CloseVstModule(m_hModule);
        m_hModule = nullptr;
    }
}

bool CVstPlugin::Load(const char* path) {
    if (IsLoaded()) Unload();
    m_path = path != nullptr ? path : "";
    m_error.clear();
    m_hModule = OpenVstModule(path);
    if (m_hModule == nullptr) {
        m_error = VstModuleLastError();
        return false;
    }
    m_pEntry = FindVstEntry(m_hModule);
    if (m_pEntry == nullptr) {
        m_error = "no entry point (neither VSTPluginMain nor main)";
        m_effect.Detach();
        CloseVstModule(m_hModule);
        m_hModule = nullptr;
        return false;
    }
    return true;
}

bool CVstPlugin::Bind(VstPluginEntryProc entry) {
    if (IsLoaded()) Unload();
    m_pEntry = entry;
    return entry != nullptr;
}

bool CVstPlugin::CreateInstance() {
    if (m_pEntry == nullptr) return false;
    AEffect* instance = m_pEntry(VstAudioMasterCallback);
    if (instance == nullptr) {
        m_error = "the entry point returned nothing";
        return false;
    }
    // Checked before Attach, so that a "main" which is no VST entry is turned away before its
    // answer is used as an effect.
    if (instance->magic != kEffectMagic) {
        m_error = "the entry point returned something that is not a VST plug-in (wrong magic number)";
        return false;
    }
    if (!m_effect.Attach(instance)) {
        m_error = "its instance could not be set up";
        return false;
    }
    return true;
}

bool CVstPlugin::Unload() {
    if (m_effect.GetAEffect() != nullptr) m_effect.Detach();
    m_pEntry = nullptr;
    if (m_hModule != nullptr) CloseVstModule(m_hModule);
    m_hModule = nullptr;
    return true;
}
