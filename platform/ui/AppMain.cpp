#include "platform/ui/AppMain.h"

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/MessageBoxDialog.h"
#include "platform/ui/UiInternal.h"

#include "platform/sys/Registry.h"

namespace {
std::vector<CString>& Args()
{
    static std::vector<CString> args;
    return args;
}
}  // namespace

const std::vector<CString>& AfxGetCommandLineArgs() { return Args(); }

void AfxSetCommandLineArgs(std::vector<CString> args) { Args() = std::move(args); }

int AfxWinMain(int argc, char** argv)
{
    Args().clear();
    for (int i = 1; i < argc && argv; ++i)
        Args().emplace_back(argv[i] ? argv[i] : "");
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    // While the program runs, settings are written at idle times and at its end, not on every
    // change (an exit from inside the run flushes them too).
    RegDeferWrites(true);
    // Real windows when DISPLAY is set (KANTOREL_DISPLAY forces either display); on them message
    // boxes and the common dialogs are drawn dialogs, headless they answer from their queues.
    if (ui::OpenProgramDisplay()) {
        AfxInstallMessageBoxDialog();
        AfxInstallCommonDialogs();
    }
    if (!app->InitInstance()) {
        if (CWnd* main = app->m_pMainWnd; main && ::IsWindow(main->m_hWnd)) {
            app->m_pMainWnd = nullptr;
            main->DestroyWindow();
        }
        const int code = app->ExitInstance();
        RegDeferWrites(false);  // writes what is pending
        return code;
    }
    const int code = app->Run();
    RegDeferWrites(false);
    return code;
}
