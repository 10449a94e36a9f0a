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
    m_hModule = OpenVstModule(path);
    if (m_hModule == nullptr) return false;
    m_pEntry = FindVstEntry(m_hModule);
    if (m_pEntry == nullptr) {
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
    if (instance == nullptr) return false;
    return m_effect.Attach(instance);
}

bool CVstPlugin::Unload() {
    if (m_effect.GetAEffect() != nullptr) m_effect.Detach();
    m_pEntry = nullptr;
    if (m_hModule != nullptr) CloseVstModule(m_hModule);
    m_hModule = nullptr;
    return true;
}
