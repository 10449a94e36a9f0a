/*
 * Takes one resource block through three loads in a row: into a buffer shorter than the data, into
 * a longer one, and of an id for which the test writes no file.
 */
#include "app/settings/ResourceBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(ResourceBlockTest, LoadsCopiesAndFrees)
{
    const std::filesystem::path dir = std::filesystem::path(KANTOREL_TEST_OUTPUT_DIR) / "app_settings" / "module";
    std::filesystem::create_directories(dir / "rcdata");
    // The temporary stream closes at the end of this statement, so the 14 bytes are on disk before
    // Load reads them.
    std::ofstream(dir / "rcdata" / "4711.bin", std::ios::binary) << "Scores|*.qsn||";
    const CString folder(dir.string());
    CResourceBlock block;
    EXPECT_FALSE(block.Free());
    char small[6];
    // Load returns the full size, 14, though just 6 bytes fit; small gets no terminator and is
    // compared by length.
    EXPECT_EQ(block.Load(4711, small, sizeof small, &folder), 14u);
    EXPECT_EQ(std::string(small, 6), "Scores");
    ASSERT_TRUE(block.IsLoaded());
    EXPECT_EQ(block.GetSize(), 14u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.GetData()), 14), "Scores|*.qsn||");
    char big[20];
    std::memset(big, 'x', sizeof big);
    EXPECT_EQ(block.Load(4711, big, sizeof big, &folder), 14u);
    EXPECT_EQ(big[14], 0);  // the rest of the buffer is zeroed
    EXPECT_EQ(block.Load(4712, big, sizeof big, &folder), 0u);
    EXPECT_FALSE(block.IsLoaded());
    EXPECT_EQ(big[0], 0);
    EXPECT_EQ(block.GetData(), nullptr);
}

}  // namespace
