/*
 * Exercises the dialog that asks for a PDF driver, and the check that decides whether it has to
 * appear. The fixture supplies what both depend on: a private configuration folder, a replaceable
 * printer list, a set of application preferences and a main window that logs its commands. Each
 * test sets the stored driver number and the installed printers, then drives a modal dialog from a
 * script queued before the dialog opens. Results are read from the preferences, the registry, the
 * command log and, where the preferences dialog is replaced by a recorder, from g_run.
 */
#include "DialogsFixture.h"

#include "app/dialogs/PdfExportSettingsDlg.h"
#include "app/dialogs/PropertiesDlg.h"
#include "app/settings/Catalogue.h"
#include "app/settings/PropertyIds.h"
#include "platform/sys/Profile.h"
#include "platform/sys/Registry.h"
#include "platform/ui/CommonDialogs.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using shelltest::DialogsTest;

class COwner : public IPropertiesOwner {};

class CStandInPrinters : public IPrinterList {
public:
    std::vector<CPrinterEntry> printers;
    std::vector<CPrinterEntry> GetPrinters() const override { return printers; }
    CString GetDefaultPrinter() const override { return printers.empty() ? CString() : printers.front().name; }
};

// restoreReadsRegistry starts out true, so a test expecting false can pass only if the recorder
// really received false.
struct DialogRun {
    int runs = 0;
    CWnd* target = nullptr;
    bool restoreReadsRegistry = true;
    int initialPage = 0;
};
DialogRun g_run;
int RecordRun(CPropertyTree&, CWnd* target, bool restoreReadsRegistry, int initialPage)
{
    // The old count is read while the new value is being built, so runs goes on counting although
    // the whole struct is replaced.
    g_run = {g_run.runs + 1, target, restoreReadsRegistry, initialPage};
    return IDOK;
}

// The commands the main window was sent.
class CCommandLog : public CWnd {
public:
    std::vector<UINT> commands;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.push_back(LOWORD(wParam));
        return CWnd::OnCommand(wParam, lParam);
    }
};

class PdfExportSettingsTest : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's
        // folders; whatever an earlier process with the same id left there is removed first.
        m_config = std::filesystem::temp_directory_path() / ("kpdfcfg-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_config);
        std::filesystem::create_directories(m_config);
        setenv("KANTOREL_CONFIG_DIR", m_config.c_str(), 1);
        RegReloadAll();
        AfxSetPrinterList(&printers);
        CAppCatalogueEnvironment env;
        BuildApplicationPreferencesSchema(props, env);
        SetApplicationProperties(&props);
        ASSERT_TRUE(log.CreateEx(0, nullptr, "Log", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0));
        // For the length of a test the log is the application's main window, so commands sent
        // there land in log.commands. TearDown puts the frame back before it destroys the log.
        app.m_pMainWnd = &log;
        g_run = {};
    }
    void TearDown() override
    {
        frame.script = nullptr;
        app.m_pMainWnd = &frame;
        log.DestroyWindow();
        SetPropertiesDialogRunner(nullptr);
        SetApplicationProperties(nullptr);
        AfxSetPrinterList(nullptr);
        DialogsTest::TearDown();
        std::filesystem::remove_all(m_config);
    }
    void SetPrinters(std::vector<const char*> names)
    {
        printers.printers.clear();
        for (const char* n : names)
            printers.printers.push_back({n, {}, false});
    }
    // Runs the dialog and clicks a button once it is up; answers the dialog's result.
    INT_PTR RunAndClick(int button, bool screenshot = false)
    {
        // The script is queued first because DoModal does not return until the dialog ends. It may
        // refer to dlg and the arguments by reference, since all of them outlive that call.
        CConfigPDFExportDlg dlg(&frame);
        WhenUp([&] {
            if (screenshot)
                Screenshot("pdf-driver-configuration");
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(dlg.GetDlgItem(button)->m_hWnd));
        });
        return dlg.DoModal();
    }

    std::filesystem::path m_config;
    CStandInPrinters printers;
    COwner props;
    CCommandLog log;
};

TEST_F(PdfExportSettingsTest, TheDialogShowsOnlyWhileNoUsableDriverIsConfigured)
{
    // Driver 4 passes even with no printers, while 1, 2 and 3 each need a printer of one exact
    // name: with driver 1, "cutepdf writer" in lower case does not count and the dialog appears.
    // Drivers 0 and -1 pass only when the built-in PDF printer is listed.
    const struct {
        int driver;
        std::vector<const char*> printers;
        bool shown;
    } cases[] = {
        {4, {}, false},
        {4, {"CutePDF Writer"}, false},
        {1, {"CutePDF Writer"}, false},
        {3, {"PDFCreator"}, false},
        {1, {"PDF995", "cutepdf writer"}, true},
        {2, {"CutePDF Writer"}, true},
        {0, {"CutePDF Writer"}, true},
        {-1, {}, true},
        // The built-in PDF printer serves for a driver that is not installed.
        {0, {"PDF"}, false},
        {2, {"CutePDF Writer", "PDF"}, false},
    };
    for (const auto& c : cases) {
        props.SetInt(PROP_PDF_DRIVER, c.driver);
        SetPrinters(c.printers);
        // "PDF" in the table is a placeholder, replaced here by the name the platform gives its
        // own PDF printer.
        for (CPrinterEntry& p : printers.printers)
            if (p.name == "PDF")
                p.name = AfxGetPdfPrinterName();
        bool shown = false;
        // The script runs only if a dialog comes up, which is how shown tells the two outcomes
        // apart. Cancelling ends the modal loop, and the call under test then answers false.
        WhenUp([&] {
            shown = true;
            if (CWnd* active = CWnd::GetActiveWindow())
                active->SendMessage(WM_COMMAND, IDCANCEL);
        });
        EXPECT_EQ(!c.shown, EnsurePdfExportConfigured(&frame)) << c.driver;
        EXPECT_EQ(c.shown, shown) << c.driver;
        frame.script = nullptr;
        AfxPumpPending();
    }
}

TEST_F(PdfExportSettingsTest, UseSetsTheDriverOnlyWhenItsPrinterIsInstalled)
{
    // A button whose printer is missing leaves the driver at 0 and sends the main window a command
    // instead. The last row shows that the name must match exactly: "PDF Creator" with a space
    // does not serve for "PDFCreator", so 33223 is sent.
    const struct {
        int button;
        std::vector<const char*> printers;
        int driver;           // 8336 afterwards (it starts at 0)
        UINT commandSent;     // 0: none
    } cases[] = {
        {CConfigPDFExportDlg::kUseCutePdf, {"Office", "CutePDF Writer"}, 1, 0},
        {CConfigPDFExportDlg::kUsePdf995, {"PDF995"}, 2, 0},
        {CConfigPDFExportDlg::kUsePdfCreator, {"PDFCreator"}, 3, 0},
        {CConfigPDFExportDlg::kUseCutePdf, {"PDF995"}, 0, 33221},
        {CConfigPDFExportDlg::kUsePdfCreator, {"PDF Creator"}, 0, 33223},
    };
    const CString name = PropertyRegistryName(PROP_PDF_DRIVER);
    for (const auto& c : cases) {
        props.SetInt(PROP_PDF_DRIVER, 0);
        SetPrinters(c.printers);
        log.commands.clear();
        EXPECT_EQ(IDOK, RunAndClick(c.button, c.button == CConfigPDFExportDlg::kUseCutePdf && c.driver == 1)) << c.button;
        EXPECT_EQ(c.driver, props.GetInt(PROP_PDF_DRIVER)) << c.button;
        // The fallback -5 is no row's driver, so a value that never reached the registry fails the
        // comparison.
        EXPECT_EQ(c.driver, static_cast<int>(GetProfileInt(PROPERTY_REGISTRY_SECTION, name, -5))) << c.button;
        EXPECT_EQ(c.commandSent ? std::vector<UINT>{c.commandSent} : std::vector<UINT>{}, log.commands) << c.button;
    }
    // With CutePDF installed the configuration is now usable.
    props.SetInt(PROP_PDF_DRIVER, 0);
    SetPrinters({"CutePDF Writer"});
    RunAndClick(CConfigPDFExportDlg::kUseCutePdf);
    EXPECT_TRUE(IsPdfExportConfigured());
}

TEST_F(PdfExportSettingsTest, MoreOptionsOpensThePdfPageOfThePreferences)
{
    // The recorder takes the place of the real preferences dialog, so no second modal loop starts
    // and the arguments can be inspected afterwards.
    SetPropertiesDialogRunner(&RecordRun);
    EXPECT_EQ(IDOK, RunAndClick(CConfigPDFExportDlg::kOpenPreferences));
    EXPECT_EQ(1, g_run.runs);
    EXPECT_EQ(50049, g_run.initialPage);
    EXPECT_EQ(nullptr, g_run.target);
    EXPECT_FALSE(g_run.restoreReadsRegistry);
}

TEST_F(PdfExportSettingsTest, ThePreferencesOpenAtQsnPdf)
{
    InstallPropertiesDialog();
    CString page;
    CConfigPDFExportDlg dlg(&frame);
    // The inner script has to be queued before the button message is sent: that SendMessage opens
    // the preferences and returns only once they are closed. Cancelling them still lets the first
    // dialog end with IDOK.
    WhenUp([&] {
        WhenUp([&] {
            auto* prefs = dynamic_cast<CDialogPropertiesManager*>(CWnd::GetActiveWindow());
            ASSERT_NE(nullptr, prefs);
            auto* list = static_cast<CListBox*>(prefs->GetDlgItem(CDialogPropertiesManager::kPageList));
            list->GetText(list->GetCurSel(), page);
            prefs->SendMessage(WM_COMMAND, IDCANCEL);
        });
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CConfigPDFExportDlg::kOpenPreferences, BN_CLICKED));
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(CString("QSN-PDF"), page);
}

}  // namespace
