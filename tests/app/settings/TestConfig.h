// A fixture that gives each test an empty configuration folder (and so an empty registry) of its
// own; RestartProgram() forgets the registry held in memory as a new start of the program would.
#pragma once

#include "platform/sys/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

class ConfigFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* out = std::getenv("KANTOREL_TEST_OUTPUT_DIR");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_configDir = std::filesystem::path(out ? out : KANTOREL_TEST_OUTPUT_DIR) / "app_settings" /
                      (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(m_configDir);
        setenv("KANTOREL_CONFIG_DIR", m_configDir.c_str(), 1);
        RegReloadAll();
    }
    void TearDown() override { RegReloadAll(); }
    static void RestartProgram() { RegReloadAll(); }

    std::filesystem::path m_configDir;
};
