// A fresh folder under the test output folder for one test, removed again at the end.
#pragma once

#include "platform/core/CString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

// Needs a running test, since the folder is named after the current suite and test; a second
// object in the same test would clear the first one's files.
class TestFolder {
public:
    TestFolder()
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("library_data_") + info->test_suite_name() + "_" + info->name();
        for (char& c : name) {
            // Parameterised tests have slashes in their names, which would otherwise make nested
            // folders.
            if (c == '/') c = '_';
        }
        m_path = std::filesystem::path(KANTOREL_TEST_OUTPUT_DIR) / name;
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TestFolder()
    {
        std::error_code ec;
        // A test may have taken the owner's rights away, which would block the removal. Errors go
        // into ec because a destructor must not throw.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }

    CString Folder() const { return CString(m_path.string()); }
    CString File(const std::string& name) const { return CString((m_path / name).string()); }

    static void Write(const CString& path, const std::string& bytes)
    {
        // Binary mode keeps line ends as they are given.
        std::ofstream out(path.GetString(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string Read(const CString& path)
    {
        std::ifstream in(path.GetString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path m_path;
};
