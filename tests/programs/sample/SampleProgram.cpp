// The sample program, built with the tests and never installed: the window layer's sample frame on
// the display the environment asks for (real windows when DISPLAY is set). It writes each command
// it handles, each wheel scroll and each new layout to its standard output, one line each. Once
// it is up it writes "ready" and where its dialog's OK button is, for programs that drive it:
//   ready ok <x> <y>      (the button's centre in the dialog's client coordinates)
//
//   kantorel_sample [--screenshot FILE]
//
// --screenshot writes the PNG of the main window as it looks when it closes. On the headless
// display nobody can reach the program: it closes itself once it has drawn.
#include "platform/display/HeadlessDisplay.h"
#include "platform/display/X11Display.h"
#include "platform/ui/UiInternal.h"
#include "programs/sample/SampleApp.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool WriteScreenshot(CWnd* main, const std::string& path)
{
    main->UpdateWindow();
    main->SendMessageToDescendants(WM_PAINT, 0, 0, TRUE);
    display::IDisplay* d = AfxGetDisplay();
    if (auto* x11 = dynamic_cast<display::CX11Display*>(d)) {
        ui::WindowData* w = ui::WindowTable::Instance().Find(main->m_hWnd);
        return w && x11->SaveWindowImage(w->displayWindow, path);
    }
    if (auto* headless = dynamic_cast<display::CHeadlessDisplay*>(d))
        return headless->SaveScreenshot(path);
    return false;
}

class CProgramApp : public sample::CSampleApp {
public:
    explicit CProgramApp(std::string screenshot) : m_screenshot(std::move(screenshot)) {}

    BOOL InitInstance() override
    {
        if (!CSampleApp::InitInstance())
            return FALSE;
        if (!m_screenshot.empty()) {
            Main()->beforeClose = [this] {
                bool ok = WriteScreenshot(Main(), m_screenshot);
                sample::Log((ok ? "screenshot " : "screenshot failed ") + m_screenshot);
            };
        }
        return TRUE;
    }

    BOOL OnIdle(LONG lCount) override
    {
        BOOL more = CWinApp::OnIdle(lCount);
        if (lCount >= 1 && !m_ready) {
            m_ready = true;
            CPoint ok;
            if (CWnd* button = Main()->dialog.GetDlgItem(IDOK)) {
                CRect r;
                button->GetWindowRect(&r);
                ok = r.CenterPoint();
                Main()->dialog.ScreenToClient(&ok);
            }
            sample::Log("ready ok " + std::to_string(ok.x) + " " + std::to_string(ok.y));
            if (dynamic_cast<display::CHeadlessDisplay*>(AfxGetDisplay()))
                m_pMainWnd->PostMessage(WM_CLOSE);
        }
        return more || !m_ready;
    }

private:
    std::string m_screenshot;
    bool m_ready = false;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--screenshot FILE]\n", argv[0]);
            return 2;
        }
    }
    sample::LogSink() = [](const std::string& line) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    CProgramApp app(screenshot);
    return AfxWinMain(argc, argv);
}
