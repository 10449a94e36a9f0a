// File > Save as PDF... in the program's real window on a private X server: with none of the PDF
// drivers the preferences name installed, the program's own PDF printer writes the file the user
// names in the Save dialog.
#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

class AppSaveAsPdfX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    }
    std::string Windows() const { return Xdotool("search --onlyvisible --name . getwindowname %@"); }
};

TEST_F(AppSaveAsPdfX11, TheBuiltInPdfPrinterWritesTheNamedFile)
{
    const std::string score = Data("duet.qsn");
    fs::copy_file(std::string(KANTOREL_SOURCE_DIR) + "/res/Templates/Duet.qsn", score);
    ASSERT_GT(Spawn({score}), 0);
    const unsigned long frame = WaitWindow("Kantorel Player - duet.qsn");
    ASSERT_NE(frame, 0u) << Windows();
    Xdotool("windowfocus --sync " + std::to_string(frame));
    ASSERT_TRUE(WaitFocus(frame));
    std::this_thread::sleep_for(1000ms);

    // File > Save as PDF... by the menu's letters; the Save dialog offers the score's name.
    Xdotool("key --delay 100 alt+f");
    std::this_thread::sleep_for(500ms);
    Xdotool("key d");
    const unsigned long dialog = WaitWindow("Save As", 20s);
    ASSERT_NE(dialog, 0u) << "no Save dialog; windows: " << Windows();
    ASSERT_TRUE(WaitFocus(dialog));
    Xdotool("key --delay 50 m y minus p d f Return");

    const std::string pdf = Data("my-pdf.pdf");
    std::string head;
    for (int i = 0; i < 300 && head.size() < 5; ++i) {
        std::this_thread::sleep_for(100ms);
        std::ifstream in(pdf, std::ios::binary);
        head.assign(5, '\0');
        in.read(head.data(), 5);
        head.resize(static_cast<size_t>(in.gcount()));
    }
    EXPECT_EQ("%PDF-", head) << "no PDF was written; windows: " << Windows();
}

}  // namespace
