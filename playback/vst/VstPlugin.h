// One plug-in module: loads it, finds its entry procedure, creates the instance (held in the
// embedded CVstEffect) and frees the module again.
#pragma once

#include "playback/vst/VstEffect.h"

#include <string>

class CVstPlugin {
public:
    CVstPlugin() = default;
    virtual ~CVstPlugin();
    CVstPlugin(const CVstPlugin&) = delete;
    CVstPlugin& operator=(const CVstPlugin&) = delete;

    // Opens the module (an absolute path to a regular file only) and finds its entry procedure
    // ("VSTPluginMain", else "main"); a module without one is freed again.
    bool Load(const char* path);
    // Uses an entry procedure of this process instead of a module (built-in plug-ins, tests).
    bool Bind(VstPluginEntryProc entry);
    // Calls the entry procedure with the host callback and attaches what it answers.
    bool CreateInstance();
    // Instance detached, entry forgotten, module freed.
    bool Unload();

    // The path of the last Load, and why the last Load or CreateInstance failed (empty otherwise).
    const std::string& GetPath() const { return m_path; }
    const std::string& GetError() const { return m_error; }

    bool IsLoaded() const { return m_hModule != nullptr || m_pEntry != nullptr; }
    CVstEffect& GetEffect() { return m_effect; }

private:
    void* m_hModule = nullptr;
    VstPluginEntryProc m_pEntry = nullptr;
    CVstEffect m_effect;
    std::string m_path;
    std::string m_error;
};
