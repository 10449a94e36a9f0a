// Library and template files named by the user's folders are read only when they are regular files
// of a sane size: a FIFO, a folder or a huge file where one should be is skipped at once.
#include "library/data/DrumSetTemplates.h"
#include "library/data/Expressions.h"
#include "library/data/GuitarChordLibrary.h"
#include "library/data/LibraryFolders.h"
#include "library/data/TabTemplates.h"
#include "tests/library/data/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(LibraryFileReads, FifoFolderAndHugeFileAreSkippedWithoutWaiting)
{
    TestFolder folder;
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
    } cases[] = {
        {"fifo", [](const std::string& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); }},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
        // A sparse file far beyond any library's size: nothing of it is read.
        {"huge", [](const std::string& path) {
             TestFolder::Write(CString(path), "x");
             ASSERT_EQ(0, ::truncate(path.c_str(), off_t{1} << 32));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CString path = folder.File(std::string("lib_") + c.name);
        c.make(path.GetString());
        EXPECT_FALSE(ReadLibraryFile(path, size_t{16} << 20).has_value());
        CGuchLibrary chords;
        EXPECT_EQ(-1, chords.Read(path));
        CExpressionLibrary expressions;
        EXPECT_FALSE(LoadExpressionLibrary(path, expressions));
        CTabTemplateStore tabs;
        EXPECT_TRUE(tabs.ReadTabTemplates(path, false));
    }
    // The drum set templates in a user folder whose file is a FIFO: the default record alone.
    SetLibraryUserDataFolder(folder.Folder());
    ASSERT_EQ(0, ::mkfifo(folder.File(kDrumSetTemplatesFile).GetString(), 0600));
    CDrumSetTemplateStore drums;
    drums.LoadDrumSetTemplates();
    EXPECT_EQ(1u, drums.Templates().size());
    ResetLibraryUserDataFolder();
}

}  // namespace
