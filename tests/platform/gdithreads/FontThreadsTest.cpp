// Text drawn from several threads at once with the same faces and sizes, the fonts made and dropped
// as the threads go: the drawing layer's own step on cairo contexts, and image DCs beside print
// jobs (each with the thread that writes its file beside the thread that draws its pages).
#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiInternal.h"

#include "platform/gdi/GdiTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The faces and sizes the threads share: a font one thread drops another thread makes again.
const char* const kFaces[] = {"Arial", "Times New Roman"};
constexpr LONG kHeights[] = {-11, -12, -13, -14, -16};

LOGFONT SharedFont(int i) { return MakeLogFont(kFaces[i % 2], kHeights[(i / 2) % std::size(kHeights)]); }

// Holds the threads that join it still, one at a time at random moments, for a few microseconds:
// a signal stops a thread wherever it is, so that other threads run through a moment that is
// otherwise a few instructions long (a font's last reference dropped, then its state checked).
class Pauser {
public:
    Pauser()
    {
        struct sigaction action = {};
        action.sa_handler = &Hold;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGURG, &action, &m_old);
        m_thread = std::thread([this] { Run(); });
    }
    ~Pauser()
    {
        m_stop = true;
        m_thread.join();
        sigaction(SIGURG, &m_old, nullptr);
    }
    Pauser(const Pauser&) = delete;
    Pauser& operator=(const Pauser&) = delete;

    // Called by a thread: it may be held from now until it leaves.
    void Join()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.push_back(static_cast<pid_t>(syscall(SYS_gettid)));
    }
    void Leave()
    {
        const auto self = static_cast<pid_t>(syscall(SYS_gettid));
        std::lock_guard<std::mutex> lock(m_mutex);
        std::erase(m_threads, self);
    }

private:
    static void Hold(int)
    {
        timespec start{}, now{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        do clock_gettime(CLOCK_MONOTONIC, &now);
        while ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) < 20000);
    }
    void Run()
    {
        std::minstd_rand random(7);
        while (!m_stop) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_threads.empty()) syscall(SYS_tgkill, getpid(), m_threads[random() % m_threads.size()], SIGURG);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    struct sigaction m_old = {};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<pid_t> m_threads;
    std::thread m_thread;
};

// Runs body(t) on threads 0..count-1, each joined to a pauser, and answers what each returned.
template <typename Body>
std::vector<char> RunThreads(int count, Body body)
{
    std::vector<char> ok(static_cast<size_t>(count), 0);
    Pauser pauser;
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t)
        threads.emplace_back([&, t] {
            pauser.Join();
            ok[static_cast<size_t>(t)] = body(t);
            pauser.Leave();
        });
    for (std::thread& thread : threads) thread.join();
    return ok;
}

// The drawing layer's own step as fast as it goes: each round makes a cairo context, sets a shared
// realised font on it, draws a word and drops the context, and with it the context's font.
TEST(GdiFontThreads, FontsSetOnContextsOfManyThreads)
{
    std::vector<std::shared_ptr<gdi::RealizedFont>> fonts;
    for (int i = 0; i < 4; ++i) fonts.push_back(gdi::RealizeFont(SharedFont(i)));
    ASSERT_NE(fonts.front()->CairoFace(), nullptr);
    const cairo_glyph_t word[] = {{40, 10, 20}, {36, 18, 20}, {47, 26, 20}};
    const std::vector<char> ok = RunThreads(4, [&](int t) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 64, 32);
        bool fine = true;
        for (int i = 0; i < 60000; ++i) {
            cairo_t* cr = cairo_create(surface);
            fonts[static_cast<size_t>(i + t) % fonts.size()]->Apply(cr);
            cairo_show_glyphs(cr, word, 3);
            fine = fine && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
            cairo_destroy(cr);
        }
        cairo_surface_destroy(surface);
        return fine;
    });
    for (size_t t = 0; t < ok.size(); ++t) EXPECT_TRUE(ok[t]) << "thread " << t;
}

// Draws a line of text in a font made for it and dropped after it.
void DrawLine(CDC& dc, int i, int y)
{
    CFont font;
    const LOGFONT lf = SharedFont(i);
    font.CreateFontIndirect(&lf);
    CFont* old = dc.SelectObject(&font);
    dc.TextOut(4, y, CString("Allegro ma non troppo"));
    dc.SelectObject(old);
}

// Image DCs and print jobs of small pages, a few lines each, side by side: every image gets its
// ink and every file is written whole.
TEST(GdiFontThreads, TextOnImagesBesidePrintJobs)
{
    constexpr int kImages = 2, kJobs = 2, kLines = 900, kLinesPerPage = 3;
    // The files are made one at a time: making one sets the C library's time zone, whose lock the
    // thread checker cannot see.
    std::mutex creating;
    const std::vector<char> ok = RunThreads(kImages + kJobs, [&](int t) {
        if (t < kImages) {
            CImageDC dc(160, 24);
            for (int i = 0; i < kLines; ++i) DrawLine(dc, i + t, 4);
            return !InkBoxOfBits(dc).IsRectEmpty();
        }
        const std::string path = TestOutputDir() + "/gdi_font_threads_" + std::to_string(t) + ".pdf";
        CPdfDC dc;
        {
            std::lock_guard<std::mutex> lock(creating);
            if (!dc.Create(path, 400, 200, 150)) return false;
        }
        if (dc.StartDoc("threads") <= 0) return false;
        for (int i = 0; i < kLines; i += kLinesPerPage) {
            if (dc.StartPage() <= 0) return false;
            for (int k = 0; k < kLinesPerPage; ++k) DrawLine(dc, i + k + t, 20 + 40 * k);
            if (dc.EndPage() <= 0) return false;
        }
        return dc.EndDoc() > 0 && std::filesystem::file_size(path) > 0;
    });
    for (size_t t = 0; t < ok.size(); ++t) EXPECT_TRUE(ok[t]) << "thread " << t;
}

}  // namespace
