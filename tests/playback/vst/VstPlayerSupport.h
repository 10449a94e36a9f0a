// The ground of the player's tests: the application settings in a private configuration folder (the
// plug-in list is setting 1824), the program's resources on a headless display with a virtual clock,
// and a main window that parents the player's windows.
#pragma once

#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/sys/Registry.h"
#include "playback/vst/NativeSoundsPlayer.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace vsttest {

class CSettingsOwner : public IPropertiesOwner {};

class PlayerGround : public dialogtest::DialogFixture {
protected:
    PlayerGround() : DialogFixture({"VstPlayerTest", CRect(0, 0, 800, 600), false, "vst-player"}) {}

    void SetUp() override {
        DialogFixture::SetUp();
        m_config = std::filesystem::temp_directory_path() / ("kvstcfg-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_config);
        std::filesystem::create_directories(m_config);
        const char* old = std::getenv("KANTOREL_CONFIG_DIR");
        m_oldConfig = old != nullptr ? old : "";
        setenv("KANTOREL_CONFIG_DIR", m_config.c_str(), 1);
        RegReloadAll();
        RegisterApplicationHiddenSettings(settings, CAppCatalogueEnvironment());
        SetApplicationProperties(&settings);
    }
    void TearDown() override {
        // A test that failed half-way leaves no player behind.
        delete CNativeSoundsPlayer::GetPlayer();
        SetApplicationProperties(nullptr);
        DialogFixture::TearDown();
        RegReloadAll();
        if (m_oldConfig.empty())
            unsetenv("KANTOREL_CONFIG_DIR");
        else
            setenv("KANTOREL_CONFIG_DIR", m_oldConfig.c_str(), 1);
        std::filesystem::remove_all(m_config);
    }

public:
    void SetPaths(const std::string& text) { settings.SetHiddenString(PROP_VST_PLUGIN_PATH, CString(text.c_str())); }
    std::string Paths() const { return settings.GetHiddenString(PROP_VST_PLUGIN_PATH).GetString(); }
    // The device opened on the chain; null when it did not open.
    CNativeSoundsPlayer* Open(const std::string& paths) {
        SetPaths(paths);
        void* handle = nullptr;
        EXPECT_EQ(OpenVstDevice(&handle, 0, 0, 0, 0), 0u) << paths;
        return static_cast<CNativeSoundsPlayer*>(handle);
    }
    const std::filesystem::path& ConfigFolder() const { return m_config; }

    CSettingsOwner settings;

private:
    std::filesystem::path m_config;
    std::string m_oldConfig;
};

}  // namespace vsttest
