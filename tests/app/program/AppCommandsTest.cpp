// The application's own commands and shared helpers.
#include "AppTestSupport.h"

#include "app/dialogs/PropertiesDlg.h"
#include "app/program/Kantorel4Doc.h"
#include "app/program/MainFrame.h"
#include "app/program/Views.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/GlobalMemory.h"
#include "platform/core/Resources.h"
#include "platform/sys/ShellOpen.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Printing.h"
#include "res/strings/StringIds.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace {

using apptest::AppFixture;
using apptest::ShownTexts;

// Counts the refreshes a document sends to its views. The override does not call the base class,
// so a refresh draws nothing here. Tests compare the count before and after a step, so refreshes
// during setup do not matter.
class CCountingView : public CKantorel4View {
public:
    void OnUpdate(CView*, LPARAM, CObject*) override { ++updates; }
    int updates = 0;
};

// Replaces the system's printer list. The first entry is also the default printer, so the order a
// test gives matters; with no entries the default is an empty name. GetPrinters copies the vector
// at each call, so a test can change the list after handing the object over.
class CStandInPrinters : public IPrinterList {
public:
    std::vector<CPrinterEntry> printers;
    std::vector<CPrinterEntry> GetPrinters() const override { return printers; }
    CString GetDefaultPrinter() const override { return printers.empty() ? CString() : printers.front().name; }
};

// RecordRun has no object to write to, so it leaves its results in these globals. They outlive a
// test, so the test that uses them resets the count first.
int g_runs = 0;
int g_initialPage = 0;
// Takes the place of the modal properties dialog: it notes the page asked for and returns at once,
// as if the user had cancelled.
int RecordRun(CPropertyTree&, CWnd*, bool, int initialPage)
{
    ++g_runs;
    g_initialPage = initialPage;
    return IDCANCEL;
}

class AppCommands : public AppFixture {
protected:
    // The view and the printer list are members of this fixture, while the document and the
    // platform hold plain pointers to them. Both pointers are withdrawn before the base class
    // tears the program down. A test that never added the view has no document on it, hence the
    // check.
    void TearDown() override
    {
        if (m_view.GetDocument())
            m_view.GetDocument()->RemoveView(&m_view);
        AfxSetPrinterList(nullptr);
        AppFixture::TearDown();
    }
    // Starts the program with the score file as its argument and returns the first document of the
    // score type among the documents of each template. When there is none it records a failure and
    // returns null, so callers that use the document assert on it first.
    CKantorel4Doc* StartWithScore()
    {
        EXPECT_TRUE(Start({CString(m_score.c_str())}));
        for (const auto& t : AfxGetDocManager()->GetTemplates())
            for (CDocument* d : t->GetDocuments())
                if (auto* k = dynamic_cast<CKantorel4Doc*>(d))
                    return k;
        ADD_FAILURE() << "no document";
        return nullptr;
    }
    // SendMessage returns only after the command has been handled, so a test can check the result
    // on the next line.
    void Send(UINT command) { App().m_pMainWnd->SendMessage(WM_COMMAND, command); }
    // Asks for the command's state the way a menu does before it is shown, and returns the check
    // mark the update handler left. A command that nothing handles fails the expectation.
    int CheckOf(UINT command)
    {
        CCmdUI ui;
        ui.m_nID = command;
        EXPECT_TRUE(App().OnCmdMsg(command, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << command;
        return ui.m_nCheck;
    }
    // A stub opener on PATH that writes each argument on a line.
    std::string InstallStubOpener()
    {
        const std::string bin = Path("bin");
        fs::create_directories(bin);
        const std::string log = Path("opened");
        // The brackets show where an argument begins and ends: an address split at a space would
        // give two lines instead of one. The script appends, so the log collects each opening of a
        // test.
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done >> \"" << log << "\"\n";
        chmod((bin + "/xdg-open").c_str(), 0755);
        m_oldPath = Env("PATH");
        // The stub's folder goes in front of the old PATH, so it is found before an installed
        // xdg-open, while the other programs stay reachable.
        setenv("PATH", (bin + ":" + m_oldPath).c_str(), 1);
        return log;
    }
    // Waits for the openers first, because they run as separate processes and may not have written
    // yet. If nothing was opened the log does not exist, the read fails and the result is an empty
    // string.
    std::string Opened()
    {
        WaitForShellOpeners();
        std::ifstream in(Path("opened"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // PATH belongs to the whole process and would carry over into later tests. An empty saved
    // value means there is nothing to put back.
    void RestorePath()
    {
        if (!m_oldPath.empty())
            setenv("PATH", m_oldPath.c_str(), 1);
    }

    CCountingView m_view;
    CStandInPrinters m_printers;
    std::string m_oldPath;
};

// Each setting is sent its value twice where possible: the first 22416 may change the time display
// to 1, the second finds 1 already there and must not refresh the views.
TEST_F(AppCommands, MidiDisplayCommandsBroadcastOnlyAChange)
{
    CKantorel4Doc* doc = StartWithScore();
    ASSERT_NE(nullptr, doc);
    doc->AddView(&m_view);
    const struct {
        UINT command;
        int id, value;
    } steps[] = {
        {22416, PROP_MIDI_TIME_DISPLAY, 1}, {22416, PROP_MIDI_TIME_DISPLAY, 1}, {22417, PROP_MIDI_TIME_DISPLAY, 0},
        {22417, PROP_MIDI_TIME_DISPLAY, 0}, {22414, PROP_MIDI_VELOCITY_DISPLAY, 1}, {22414, PROP_MIDI_VELOCITY_DISPLAY, 1},
        {22415, PROP_MIDI_VELOCITY_DISPLAY, 0},
    };
    for (const auto& s : steps) {
        // Worked out before the command is sent, because the value the program starts with is not
        // fixed here; the first step may or may not be a change.
        const bool changes = App().GetHiddenInt(s.id) != s.value;
        const int before = m_view.updates;
        Send(s.command);
        EXPECT_EQ(s.value, App().GetHiddenInt(s.id)) << s.command;
        EXPECT_EQ(before + (changes ? 1 : 0), m_view.updates) << s.command;
        EXPECT_EQ(1, CheckOf(s.command)) << s.command;
    }
    // The last steps left both settings at 0 through 22417 and 22415, so the commands for the
    // value 1 must have lost their check marks.
    EXPECT_EQ(0, CheckOf(22416));
    EXPECT_EQ(0, CheckOf(22414));
}

// Bit three is 0x08. Starting from 0x11, command 32950 gives 0x11 + 0x08 = 0x19 and 32949 goes
// back to 0x11, so the other bits must survive both ways. The check mark moves between the two
// commands with the bit.
TEST_F(AppCommands, TheScanningInterfaceIsBitThreeOf208)
{
    StartWithScore();
    App().SetHiddenDword(PROP_SCANNER_FLAGS, 0x11);
    Send(32950);
    EXPECT_EQ(0x19u, App().GetHiddenDword(PROP_SCANNER_FLAGS));
    EXPECT_EQ(1, CheckOf(32950));
    EXPECT_EQ(0, CheckOf(32949));
    Send(32949);
    EXPECT_EQ(0x11u, App().GetHiddenDword(PROP_SCANNER_FLAGS));
    EXPECT_EQ(1, CheckOf(32949));
}

// Kinds beyond one byte behave like their low byte: 259 is 256 + 3 and gives 45 as 3 does, 256
// gives 0 as 0 does, and -1 gives 85 as 255 does.
TEST_F(AppCommands, DefaultDynamicVelocities)
{
    const struct {
        int kind, velocity;
    } cases[] = {{0, 0},   {2, 0},    {3, 45},  {4, 55},  {9, 105}, {10, 115}, {11, 110}, {12, 110}, {13, 35},
                 {14, 125}, {15, 80}, {16, 85}, {255, 85}, {259, 45}, {256, 0},  {-1, 85}};
    for (const auto& c : cases)
        EXPECT_EQ(c.velocity, CKantorel4App::GetDefaultDynamicVelocity(c.kind)) << c.kind;
}

// The menus nest as top, File, View, Zoom. Command 40271 stands both in Zoom and, after it,
// directly in View; the answer must be Zoom, so a submenu is searched when it is reached, before
// the items that follow it.
TEST_F(AppCommands, FindMenuWithCommandSearchesSubMenusInOrder)
{
    CMenu top, a, b, c;
    ASSERT_TRUE(top.Attach(::CreateMenu()) && a.Attach(::CreatePopupMenu()) && b.Attach(::CreatePopupMenu()) && c.Attach(::CreatePopupMenu()));
    c.AppendMenu(MF_STRING, 40270, "8%");
    c.AppendMenu(MF_STRING, 40271, "10%");
    // A separator has the id 0 by default. The case for command 0 expects null, so a separator
    // must not count as a match.
    b.AppendMenu(MF_SEPARATOR);
    // With MF_POPUP the id parameter carries the submenu's handle, hence the cast.
    b.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(c.GetSafeHmenu()), "Zoom");
    b.AppendMenu(MF_STRING, 40271, "again");
    a.AppendMenu(MF_STRING, 100, "First");
    a.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(b.GetSafeHmenu()), "View");
    top.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(a.GetSafeHmenu()), "File");
    top.AppendMenu(MF_STRING, 200, "Top");
    const struct {
        UINT command;
        HMENU expected;
    } cases[] = {{40270, c.GetSafeHmenu()}, {40271, c.GetSafeHmenu()}, {100, a.GetSafeHmenu()},
                 {200, top.GetSafeHmenu()}, {0, nullptr},               {555, nullptr}};
    for (const auto& k : cases) {
        // The handles are compared, not the CMenu objects, since the result may be another object
        // for the same menu.
        CMenu* found = CKantorel4App::FindMenuWithCommand(&top, k.command);
        EXPECT_EQ(k.expected, found ? found->GetSafeHmenu() : nullptr) << k.command;
    }
    EXPECT_EQ(nullptr, CKantorel4App::FindMenuWithCommand(nullptr, 100));
}

TEST_F(AppCommands, ThePdfPrinterDcFollowsTheDriverSetting)
{
    // "Office" comes first and is therefore the default printer. No case expects it, so falling
    // back to the default printer would be noticed. The built-in PDF printer comes last because
    // the end of the test removes it with pop_back.
    m_printers.printers = {{"Office", {}, false}, {"CutePDF Writer", {}, false}, {AfxGetPdfPrinterName(), {}, true}};
    AfxSetPrinterList(&m_printers);
    StartWithScore();
    const struct {
        int driver;
        const char* other;
        bool dc;
    } cases[] = {{4, nullptr, true}, {4, "Nowhere", true}, {4, "", true}, {1, nullptr, true}, {2, nullptr, true}, {0, nullptr, true}};
    for (const auto& c : cases) {
        App().SetInt(PROP_PDF_DRIVER, c.driver);
        // 8337 has no setter: it changes through the dialog's edit copy.
        auto* other = static_cast<CPropertyItem_string*>(App().GetSchemaTree()->FindItem(PROP_PDF_OTHER_PRINTER, 's'));
        ASSERT_NE(nullptr, other);
        // Null in the table stands for the built-in printer's own name; "Nowhere" and the empty
        // text name no installed printer and must end at the built-in one as well.
        other->m_value = c.other ? CString(c.other) : AfxGetPdfPrinterName();
        HDC dc = App().CreatePdfPrinterDC();
        EXPECT_EQ(c.dc, dc != nullptr) << c.driver << " " << (c.other ? c.other : "pdf");
        if (dc) {
            // A driver that is not installed gives the built-in PDF printer.
            const CString expected = c.driver == 1 ? CString("CutePDF Writer") : AfxGetPdfPrinterName();
            EXPECT_EQ(expected, printing::PrinterOf(dc));
            // The caller owns the returned device context and has to delete it.
            DeleteDC(dc);
        }
    }
    // Without the built-in printer, a driver that is not installed gives none.
    m_printers.printers.pop_back();
    App().SetInt(PROP_PDF_DRIVER, 2);
    EXPECT_EQ(nullptr, App().CreatePdfPrinterDC());
}

// The sequence landscape, portrait, landscape makes the later rounds real changes, in both
// directions.
TEST_F(AppCommands, TheDefaultPrinterOrientationFollowsTheRequest)
{
    StartWithScore();
    App().SetDefaultPrinterOrientation(true);  // no settings yet: nothing to turn
    PRINTDLG pd;
    ASSERT_TRUE(App().GetPrinterDeviceDefaults(&pd));
    for (bool landscape : {true, false, true}) {
        App().SetDefaultPrinterOrientation(landscape);
        // The settings live in a global memory block whose pointer holds only between GlobalLock
        // and GlobalUnlock. The handle is read again in each round, after the call that may have
        // changed it.
        auto* settings = static_cast<DEVMODE*>(GlobalLock(App().m_hDevMode));
        ASSERT_NE(nullptr, settings);
        EXPECT_EQ(landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT, settings->dmOrientation);
        GlobalUnlock(App().m_hDevMode);
    }
}

// The address holds characters a shell would act on: a semicolon, an ampersand, a dollar sign with
// parentheses, quotes and a space. It must arrive unchanged on one bracketed line.
TEST_F(AppCommands, TheOpenVerbHandsTheAddressOverAsOneArgument)
{
    InstallStubOpener();
    StartWithScore();
    // Each opener is waited for, so that the log keeps their order.
    CKantorel4App::OpenWithWaitCursor(&App(), "https://example.org/a;b?c=$(x)&d='e' f");
    WaitForShellOpeners();
    App().OpenUrlFromString(IDS_MANUAL_ONLINE_URL);
    WaitForShellOpeners();
    App().OpenUrlFromString(1);  // no such string: nothing opens
    WaitForShellOpeners();
    // Command 331 opens the same online manual, so its address is in the log twice, while the
    // unknown string id adds no line.
    Send(331);
    const std::string url = LoadStringText(IDS_MANUAL_ONLINE_URL).GetString();
    EXPECT_EQ("[https://example.org/a;b?c=$(x)&d='e' f]\n[" + url + "]\n[" + url + "]\n", Opened());
    RestorePath();
}

TEST_F(AppCommands, TheManualOpensFromTheProgramFolderOrIsReportedMissing)
{
    InstallStubOpener();
    const std::string program = Path("program folder");
    // Opening an ofstream creates no folders, so the folder is made before the manual files are
    // written.
    fs::create_directories(program + "/manual");
    StartWithScore();
    App().SetProgramFolder(program.c_str());
    CMessageBoxService::Instance().ClearShown();
    Send(335);
    ASSERT_EQ(1u, ShownTexts().size());
    EXPECT_NE(-1, ShownTexts()[0].Find(program.c_str()));
    EXPECT_EQ(-1, ShownTexts()[0].Find('#'));
    EXPECT_EQ("", Opened());

    // With only the HTML manual there, that one opens. Once the PDF is there too, the same command
    // opens the PDF.
    std::ofstream(program + "/" + LoadStringText(IDS_MANUAL_FILE_HTML).GetString()) << "<html/>";
    Send(335);
    EXPECT_EQ("[" + program + "/" + LoadStringText(IDS_MANUAL_FILE_HTML).GetString() + "]\n", Opened());
    std::ofstream(program + "/" + LoadStringText(IDS_MANUAL_FILE).GetString()) << "%PDF";
    Send(335);
    EXPECT_NE(std::string::npos, Opened().find(std::string("[") + program + "/" + LoadStringText(IDS_MANUAL_FILE).GetString() + "]"));
    // The list of messages was not cleared after the first attempt, so a count still at one shows
    // that the two successful openings reported nothing.
    EXPECT_EQ(1u, ShownTexts().size());
    RestorePath();
}

TEST_F(AppCommands, TheManualIsFoundWhereItIsInstalledOrTheFoldersAreNamed)
{
    InstallStubOpener();
    const std::string program = Path("program folder");
    const std::string data = Path("data dirs");
    fs::create_directories(program);
    fs::create_directories(data + "/doc/kantorel4");
    const std::string oldData = Env("XDG_DATA_DIRS");
    // XDG_DATA_DIRS is a list separated by colons. The first folder, "elsewhere", is never
    // created, yet the message must name it, and the search must go on past it to the second.
    setenv("XDG_DATA_DIRS", (Path("elsewhere") + ":" + data).c_str(), 1);
    StartWithScore();
    // Started as a user starts it, the program folder is the one holding the program's resources.
    CMessageBoxService::Instance().ClearShown();
    Send(335);
    ASSERT_EQ(1u, ShownTexts().size());
    EXPECT_NE(-1, ShownTexts()[0].Find((GetResourceDir() + "/").c_str())) << ShownTexts()[0].GetString();
    App().SetProgramFolder(program.c_str());
    CMessageBoxService::Instance().ClearShown();
    Send(335);
    ASSERT_EQ(1u, ShownTexts().size());
    for (const std::string& folder : {program + "/", Path("elsewhere") + "/doc/kantorel4/", data + "/doc/kantorel4/"})
        EXPECT_NE(-1, ShownTexts()[0].Find(folder.c_str())) << ShownTexts()[0].GetString();
    EXPECT_EQ("", Opened());

    const std::string manual = data + "/doc/kantorel4/" + LoadStringText(IDS_MANUAL_FILE).GetString();
    std::ofstream(manual) << "%PDF";
    Send(335);
    EXPECT_EQ("[" + manual + "]\n", Opened());
    EXPECT_EQ(1u, ShownTexts().size());
    // The variable is shared by the whole process, so the old value is put back for later tests.
    setenv("XDG_DATA_DIRS", oldData.c_str(), 1);
    RestorePath();
}

// An opener that starts but ends with a failure code counts as no browser, just as a missing one
// does; both must show the address so that the user can copy it.
TEST_F(AppCommands, TheOnlineManualSaysWhenNoBrowserStarts)
{
    const std::string url = LoadStringText(IDS_MANUAL_ONLINE_URL).GetString();
    const struct {
        const char* opener;  // the xdg-open on PATH; null for none
        bool said;
    } cases[] = {{"exit 0", false}, {"exit 3", true}, {nullptr, true}};
    StartWithScore();
    const std::string oldPath = Env("PATH");
    for (const auto& c : cases) {
        // Each case has its own folder, so the script of an earlier case cannot be found in a
        // later one.
        const std::string bin = Path(c.opener ? std::string("bin-") + c.opener : std::string("bin-none"));
        fs::create_directories(bin);
        if (c.opener) {
            // The script names its shell by full path and uses only the built-in exit, so it runs
            // although PATH holds nothing else.
            std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n" << c.opener << "\n";
            chmod((bin + "/xdg-open").c_str(), 0755);
        }
        // Only the test's folder: no other opener is found.
        setenv("PATH", bin.c_str(), 1);
        CMessageBoxService::Instance().ClearShown();
        Send(331);
        // The exit code is known only when the opener has ended, so the messages are counted after
        // this wait.
        WaitForShellOpeners();
        ASSERT_EQ(c.said ? 1u : 0u, ShownTexts().size()) << (c.opener ? c.opener : "none");
        if (c.said)
            EXPECT_NE(-1, ShownTexts()[0].Find(url.c_str()));
    }
    setenv("PATH", oldPath.c_str(), 1);
}

// The driver setting starts at 0 and must still be 0 afterwards: the command may not select a
// driver it did not install. The one message has to name the driver.
TEST_F(AppCommands, ThePdfInstallCommandsInstallNothingAndSaySo)
{
    StartWithScore();
    const struct {
        UINT command;
        const char* driver;
    } cases[] = {{33221, "CutePDF Writer"}, {33222, "PDF995"}, {33223, "PDFCreator"}};
    for (const auto& c : cases) {
        App().SetInt(PROP_PDF_DRIVER, 0);
        CMessageBoxService::Instance().ClearShown();
        Send(c.command);
        EXPECT_EQ(0, App().GetInt(PROP_PDF_DRIVER)) << c.command;
        ASSERT_EQ(1u, ShownTexts().size()) << c.command;
        EXPECT_NE(-1, ShownTexts()[0].Find(c.driver)) << c.command;
    }
}

TEST_F(AppCommands, ProgramPreferencesOpenTheFirstPage)
{
    StartWithScore();
    SetPropertiesDialogRunner(&RecordRun);
    g_runs = 0;
    Send(35023);
    EXPECT_EQ(1, g_runs);
    // The menu command asks for no particular page and passes -1, while ShowPropertiesPage hands
    // its page id through and returns the runner's result.
    EXPECT_EQ(-1, g_initialPage);
    EXPECT_EQ(IDCANCEL, App().ShowPropertiesPage(50049));
    EXPECT_EQ(50049, g_initialPage);
    // Puts the program's own hooks back, so that later tests do not run into RecordRun.
    InstallPropertiesDialogHooks();
}

// Applying without an edit must leave the document unmodified but still refresh the current view
// once; applying "9" must do both.
TEST_F(AppCommands, ApplyMarksAChangedDocumentModifiedAndRefreshesTheCurrentScore)
{
    CKantorel4Doc* doc = StartWithScore();
    ASSERT_NE(nullptr, doc);
    doc->AddView(&m_view);
    auto* frame = dynamic_cast<CMainFrame*>(App().m_pMainWnd);
    ASSERT_NE(nullptr, frame);
    frame->m_pCurrentView = &m_view;
    const struct {
        const char* measureStart;  // null: no change
        bool modified;
    } cases[] = {{nullptr, false}, {"9", true}};
    for (const auto& c : cases) {
        doc->SetModifiedFlag(FALSE);
        CPropertyTree& tree = *doc->GetSchemaTree();
        tree.CommitOrRevertAll(false);
        CDialogPropertiesManager dlg(true, 0, frame);
        // The dialog gets plain pointers to the document's own tree and items before its window is
        // created, so Apply acts on this document.
        dlg.m_pTree = &tree;
        dlg.m_pItems = &tree.m_items;
        ASSERT_TRUE(dlg.Create(CDialogPropertiesManager::IDD, frame));
        if (c.measureStart)
            dlg.GetDlgItem(PROP_MEASURE_START_NUMBER)->SetWindowText(c.measureStart);
        // Taken after the dialog is created and filled, so only refreshes caused by Apply are
        // counted.
        const int updates = m_view.updates;
        EXPECT_TRUE(dlg.Apply());
        EXPECT_EQ(c.modified, doc->IsModified() != FALSE) << (c.measureStart ? c.measureStart : "-");
        EXPECT_EQ(updates + 1, m_view.updates);
        dlg.DestroyWindow();
    }
    EXPECT_EQ(9, doc->GetInt(PROP_MEASURE_START_NUMBER));
    // The frame must not keep a pointer to a view that belongs to the fixture.
    frame->m_pCurrentView = nullptr;
}

// The frame holds a plain pointer, and RemoveView tells only the document. After the block that
// pointer leads to a destroyed view, so Apply must succeed without using it. Afterwards the
// frame's member itself must be null, not just the getter's answer.
TEST_F(AppCommands, ApplyAfterTheCurrentScoreViewClosedTouchesNoView)
{
    CKantorel4Doc* doc = StartWithScore();
    ASSERT_NE(nullptr, doc);
    auto* frame = dynamic_cast<CMainFrame*>(App().m_pMainWnd);
    ASSERT_NE(nullptr, frame);
    {
        auto closed = std::make_unique<CCountingView>();
        doc->AddView(closed.get());
        frame->m_pCurrentView = closed.get();
        EXPECT_EQ(frame->GetCurrentScoreView(), closed.get());
        doc->RemoveView(closed.get());
    }  // the view is gone; the frame still names it
    CPropertyTree& tree = *doc->GetSchemaTree();
    tree.CommitOrRevertAll(false);
    CDialogPropertiesManager dlg(true, 0, frame);
    dlg.m_pTree = &tree;
    dlg.m_pItems = &tree.m_items;
    ASSERT_TRUE(dlg.Create(CDialogPropertiesManager::IDD, frame));
    EXPECT_TRUE(dlg.Apply());
    EXPECT_EQ(frame->GetCurrentScoreView(), nullptr);
    EXPECT_EQ(frame->m_pCurrentView, nullptr);
    dlg.DestroyWindow();
}

// The current view is cleared first, so the one found at the end can only come from the layout
// call. Kind 1 must pick the document's first view.
TEST_F(AppCommands, AScoreViewBecomingActiveIsTheCurrentScoreView)
{
    CKantorel4Doc* doc = StartWithScore();
    ASSERT_NE(nullptr, doc);
    ASSERT_FALSE(doc->GetViews().empty());
    auto* frame = dynamic_cast<CMainFrame*>(App().m_pMainWnd);
    ASSERT_NE(nullptr, frame);
    frame->m_pCurrentView = nullptr;
    frame->ApplyViewBarLayout(30, false);  // another kind names no score view
    EXPECT_EQ(frame->GetCurrentScoreView(), nullptr);
    frame->ApplyViewBarLayout(1, false);
    EXPECT_EQ(static_cast<CView*>(frame->GetCurrentScoreView()), doc->GetViews().front());
}

}  // namespace
