#include "app/program/Kantorel4App.h"

#include "app/program/AutosaveFile.h"
#include "app/dialogs/TaskDlg.h"
#include "ui/imagedlg/ThresholdDlg.h"
#include "app/program/DocTemplates.h"
#include "app/program/Frames.h"
#include "app/program/Jukebox.h"
#include "app/program/Kantorel4Doc.h"
#include "app/program/LineDialogs.h"
#include "app/program/MainFrame.h"
#include "app/program/MidiViewServices.h"
#include "app/shell/ScoreStructureCommand.h"
#include "library/guitar/GuchMainDlg.h"
#include "tools/scrstrucbuild/ScoreStructureTools.h"
#include "app/program/Views.h"
#include "app/settings/Catalogue.h"
#include "app/settings/Paths.h"
#include "app/settings/ResourceBlock.h"
#include "console/InstrumentSettingsDialog.h"
#include "console/MidiConsole.h"
#include "console/VZScrollBar.h"
#include "library/data/InstrumentNames.h"
#include "midi/model/MidiEventClipboard.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/display/DisplayChoice.h"
#include "platform/sys/Profile.h"
#include "platform/sys/SingleInstance.h"
#include "platform/sys/UserFolders.h"
#include "platform/ui/AppMain.h"
#include "platform/ui/CommandLine.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/MessageBoxDialog.h"
#include "platform/ui/Printing.h"
#include "platform/ui/ShellHelpers.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/PlaybackSettings.h"
#include "playback/RecordInputWindows.h"
#include "playback/VirtualDrumKit.h"
#include "playback/vst/NativeSoundsPlayer.h"
#include "playback/vst/VstPluginGuard.h"
#include "res/strings/StringIds.h"
#include "score/model/Score.h"
#include "app/dialogs/PdfExportSettingsDlg.h"
#include "app/dialogs/ProgressDlg.h"
#include "ui/pagetempl/PageTemplateSettings.h"
#include "ui/scoredlg/GotoDlg.h"
#include "undo/clipboard/ScoreClipboard.h"
#include "view/ScoreViewCommands.h"
#include "view/ZoomWnd.h"

#include "platform/core/ByteReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Before a VST plug-in's code first runs in this run: the recovery copy of every modified score is
// written, so that a plug-in that takes the program down loses no work. Only on the window thread,
// which owns the documents (the plug-ins are opened there when playback starts or the setup applies).
void FlushRecoveryCopies()
{
    CWinApp* app = AfxGetApp();
    if (!app || app->m_nThreadID != GetCurrentThreadId())
        return;
    CDocManager* manager = AfxGetDocManager();
    if (!manager)
        return;
    for (const auto& t : manager->GetTemplates())
        for (CDocument* doc : t->GetDocuments())
            if (auto* score = dynamic_cast<CKantorel4Doc*>(doc); score && score->IsModified())
                score->GetAutosaveFile().Save();
}

// A VST plug-in problem was queued: the main window shows it when it next takes its messages.
void PostVstProblems()
{
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
        main->PostMessage(WM_VST_PROBLEMS);
}

// The page setup's layout editor (its New and Edit), one for the run.
CPageTemplateEditor g_pageLayoutEditor;

constexpr UINT IDR_MAINFRAME_RES = 128;
constexpr UINT IDR_QSNTYPE_RES = 129;
constexpr UINT IDR_MIDITYPE_RES = 20753;
constexpr UINT IDR_KARAOKETYPE_RES = 271;
constexpr DWORD kMainFrameStyle = 0x00CF8000;  // WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE

// The newest music font; start-up warns when only an older one (or none) is installed.
constexpr int kNewestMusicFont = 11;

// The framework's own switch words; every other argument is a file name (so "-R" and "/home/a.qsn"
// are files).
bool IsFrameworkSwitch(const CString& arg)
{
    if (arg.GetLength() < 2 || (arg[0] != '-' && arg[0] != '/'))
        return false;
    static const char* const words[] = {"p", "pt", "dde", "embedding", "automation"};
    for (const char* w : words)
        if (strcasecmp(arg.GetString() + 1, w) == 0)
            return true;
    return false;
}

void ParseProgramCommandLine(CCommandLineInfo& info, const std::vector<CString>& args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const bool flag = IsFrameworkSwitch(args[i]);
        info.ParseParam(args[i].GetString() + (flag ? 1 : 0), flag, i + 1 == args.size());
    }
}

bool IsPrintCommand(const CCommandLineInfo& info)
{
    return info.m_nShellCommand == CCommandLineInfo::FilePrint || info.m_nShellCommand == CCommandLineInfo::FilePrintTo;
}

CString AbsolutePath(const CString& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path.GetString(), ec);
    return ec ? path : CString(p.lexically_normal().string().c_str());
}

bool IsSwitchRS(const std::vector<CString>& args)
{
    return args.size() == 1 && (args[0] == "-r" || args[0] == "-s");
}

// A message as one line of standard error.
std::string OneLine(const CString& text)
{
    std::string line = text.GetString();
    for (char& ch : line)
        if (ch == '\n' || ch == '\r')
            ch = ' ';
    return line;
}

void PrintError(const CString& path, const CString& text)
{
    std::fprintf(stderr, "kantorel4: %s: %s\n", path.GetString(), OneLine(text).c_str());
}

// The print forms show no window, so no message box may wait for a click: while they run, every box
// goes to standard error, naming the file, and answers with its default button.
bool g_boxesOnStandardError = false;
bool g_hadBoxPresenter = false;

void SendBoxesToStandardError(const CString& path)
{
    CMessageBoxService& boxes = CMessageBoxService::Instance();
    if (!g_boxesOnStandardError)
        g_hadBoxPresenter = boxes.HasPresenter();
    g_boxesOnStandardError = true;
    boxes.SetPresenter([path](const CString& text, const CString&, UINT type) {
        PrintError(path, text);
        return CMessageBoxService::DefaultAnswer(type);
    });
}

void RestoreBoxes()
{
    if (!g_boxesOnStandardError)
        return;
    g_boxesOnStandardError = false;
    if (g_hadBoxPresenter)
        AfxInstallMessageBoxDialog();
    else
        CMessageBoxService::Instance().SetPresenter(nullptr);
}

// A file named on the command line that opened nothing: standard error says why. The boxes shown
// while it was read give the reason (on standard error already in the print forms); a file refused
// without a box gets the framework's "could not be opened".
void ReportNothingOpened(const CString& path, size_t firstBox, bool boxesReported)
{
    const std::vector<MessageBoxRecord> shown = CMessageBoxService::Instance().Shown();
    if (!boxesReported)
        for (size_t i = firstBox; i < shown.size(); ++i)
            PrintError(path, shown[i].text);
    if (shown.size() <= firstBox)
        PrintError(path, FormatStringId(AFX_IDP_FAILED_TO_OPEN_DOC, path));
}

}  // namespace

BEGIN_MESSAGE_MAP(CKantorel4App, CWinApp)
    ON_COMMAND(ID_FILE_NEW, OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
    ON_COMMAND(ID_NEW_MIDI, OnNewMidi)
    ON_COMMAND(ID_NEW_MIDI_INPUT, OnNewMidiInput)
    ON_COMMAND(ID_OPEN_RECENT_FILE, OnOpenLastFile)
    ON_COMMAND(ID_OPEN_SCORE_FILE, OnOpenScoreFile)
    ON_COMMAND(ID_OPEN_ANY_FILE, OnOpenAnyFile)
    ON_COMMAND(ID_OPEN_MIDI_FILE, OnOpenMidiFile)
    // The application's own commands (AppCommands.cpp).
    ON_COMMAND(22417, OnMidiTimeMbt)
    ON_COMMAND(22416, OnMidiTimeTicks)
    ON_COMMAND(22414, OnMidiVelocityValue)
    ON_COMMAND(22415, OnMidiVelocityPercent)
    ON_UPDATE_COMMAND_UI(22417, OnUpdateMidiTimeMbt)
    ON_UPDATE_COMMAND_UI(22416, OnUpdateMidiTimeTicks)
    ON_UPDATE_COMMAND_UI(22414, OnUpdateMidiVelocityValue)
    ON_UPDATE_COMMAND_UI(22415, OnUpdateMidiVelocityPercent)
    ON_COMMAND(35023, OnProgramPreferences)
    ON_COMMAND(32949, OnScanOwnInterface)
    ON_COMMAND(32950, OnScanScannerInterface)
    ON_UPDATE_COMMAND_UI(32949, OnUpdateScanOwnInterface)
    ON_UPDATE_COMMAND_UI(32950, OnUpdateScanScannerInterface)
    ON_COMMAND(32863, OnNoFunction)
    ON_COMMAND(32867, OnNoFunction)
    ON_COMMAND(32868, OnNoFunction)
    ON_UPDATE_COMMAND_UI(32863, OnUpdateNoFunction)
    ON_UPDATE_COMMAND_UI(32867, OnUpdateNoFunction)
    ON_UPDATE_COMMAND_UI(32868, OnUpdateNoFunction)
    ON_COMMAND(57606, OnFilePrintSetup)
    ON_COMMAND(ID_APP_EXIT, OnAppExit)
    ON_COMMAND(57664, OnAppAbout)
    ON_COMMAND(331, OnManualOnline)
    ON_COMMAND(335, OnManual)
    ON_COMMAND(334, OnDownloadManual)
    ON_COMMAND_RANGE(33221, 33223, OnInstallPdfDriver)
END_MESSAGE_MAP()

CKantorel4App* GetKantorelApp() { return dynamic_cast<CKantorel4App*>(AfxGetApp()); }

CWnd* GetMainWindow()
{
    CWinThread* thread = AfxGetThread();
    return thread ? thread->GetMainWnd() : nullptr;
}

CString FormatStringId(UINT id, const CString& arg)
{
    CString text = LoadStringText(id);
    int at = text.Find("%1");
    if (at < 0)
        at = text.Find("%s");
    if (at >= 0)
        text = text.Left(at) + arg + text.Mid(at + 2);
    return text;
}

CKantorel4App::CKantorel4App()
    : m_scoreClipboard(std::make_unique<CScoreClipboard>())
{
    m_dwStartTicks = GetTickCount();
    // A score view's activation arranges the main frame's bars.
    SetViewActivationHook(&SetFrameLayoutForView);
    // Print preview switches the main frame's bars.
    SetFrameLayoutHook([](int layout, bool force) {
        if (auto* app = dynamic_cast<CKantorel4App*>(AfxGetApp()))
            app->SetMainFrameLayout(layout, force);
    });
    // A score view's voice colouring, page mode and activation show on the main frame's bars.
    CKantorel4View::SetVoicePicturesHook(&SetFrameVoicePictures);
    CKantorel4View::SetPageModeStatusHook(&SetStatusPageMode);
    CKantorel4View::SetModePanesHook(&SetStatusModePanesEnabled);
    // A score view's creation closes the task window (harmless when none is open).
    SetTaskWindowCloser(&CTaskDlg::CloseCurrent);
    InstallLineDialogRunners();
    SetApplicationScoreClipboard(m_scoreClipboard.get());
    CGotoDlg::SetApplicationFlags(&m_dwFlags);
    m_structureTools = std::make_unique<CScoreStructureTools>([this] { return GetOpenScores(); },
                                                              [this] {
                                                                  m_dwFlags |= APPFLAG_FROM_SCORE_STRUCTURE;
                                                                  OnFileNew();
                                                                  // A document that never got to its creation
                                                                  // leaves no request for the next one.
                                                                  m_dwFlags &= ~APPFLAG_FROM_SCORE_STRUCTURE;
                                                              });
    SetScoreStructureTools(m_structureTools.get());
    SetPageLayoutEditor(&g_pageLayoutEditor);
}

CKantorel4App::~CKantorel4App()
{
    if (GetApplicationProperties() == this)
        SetApplicationProperties(nullptr);
    if (GetApplicationScoreClipboard() == m_scoreClipboard.get())
        SetApplicationScoreClipboard(nullptr);
    if (CGotoDlg::GetApplicationFlags() == &m_dwFlags)
        CGotoDlg::SetApplicationFlags(nullptr);
    if (GetScoreStructureTools() == m_structureTools.get())
        SetScoreStructureTools(nullptr);
    if (GetPageLayoutEditor() == &g_pageLayoutEditor)
        SetPageLayoutEditor(nullptr);
}

std::vector<CDocument*> CKantorel4App::GetOpenScores() const
{
    std::vector<CDocument*> scores;
    if (m_pScoreTemplate)
        for (CDocument* document : m_pScoreTemplate->GetDocuments())
            if (auto* doc = dynamic_cast<CKantorel4Doc*>(document); doc && doc->HasScore())
                scores.push_back(doc);
    return scores;
}

bool CKantorel4App::TakeHandedOver(CString& path)
{
    std::lock_guard<std::mutex> lock(m_handOverLock);
    if (m_handedOver.empty())
        return false;
    path = m_handedOver.front();
    m_handedOver.pop_front();
    return true;
}

BOOL CKantorel4App::HandOverToFirstInstance(const CCommandLineInfo& info)
{
    m_instance = std::make_unique<CSingleInstance>(m_instanceFolder);
    const auto role = m_instance->Start([this](const std::string& path) {
        {
            std::lock_guard<std::mutex> lock(m_handOverLock);
            m_handedOver.emplace_back(path.c_str());
        }
        if (HWND main = m_hWndHandOver.load())
            ::PostMessage(main, WM_OPEN_HANDED_OVER, 0, 0);
    });
    if (role == CSingleInstance::Role::First)
        return TRUE;
    if (role == CSingleInstance::Role::Failed) {
        std::fprintf(stderr, "kantorel4: running without the single-instance check\n");
        m_instance.reset();
        return TRUE;
    }
    // A running instance takes the file; "-r" and "-s" only raise it.
    CString request;
    if (!IsSwitchRS(AfxGetCommandLineArgs()) && info.m_nShellCommand == CCommandLineInfo::FileOpen) {
        request = AbsolutePath(info.m_strFileName);
        std::string why;
        if (!CSingleInstance::IsAcceptableFile(request.GetString(), &why)) {
            PrintError(request, CString("cannot open: ") + why.c_str());
            AfxMessageBox(FormatStringId(IDS_CANNOT_READ_FILE, request), MB_OK | MB_ICONEXCLAMATION);
            m_instance.reset();
            return FALSE;
        }
    }
    const bool taken = m_instance->Send(request.GetString());
    if (!taken)
        std::fprintf(stderr, "kantorel4: the running program did not take the request\n");
    m_instance.reset();
    m_nExitCode = taken ? 0 : 1;
    return FALSE;
}

BOOL CKantorel4App::InitInstance()
{
    m_nExitCode = 1;
    // 1, 2.
    CWinApp::InitInstance();
    if (m_strProgramFolder.IsEmpty())
        m_strProgramFolder = ::GetProgramFolder();  // the free function: the member of that name reads this field
    CCommandLineInfo info;
    ParseProgramCommandLine(info, AfxGetCommandLineArgs());
    const bool printForm = IsPrintCommand(info);
    m_bPrintForm = printForm;
    if (printForm)
        SendBoxesToStandardError(AbsolutePath(info.m_strFileName));
    // A later start hands over before it shows anything; the print forms never do.
    if (!printForm && !HandOverToFirstInstance(info))
        return FALSE;
    // The frame's window class, which the desktop entry names (StartupWMClass).
    display::SetWindowClassName(std::string(LoadStringText(IDS_MAIN_WINDOW_CLASS).GetString()));
    // 3.
    if (!printForm) {
        m_splash = std::make_unique<CSplash>();
        m_splash->Create();
    }
    // 4 to 13. A print from the command line does only what its pages need: the first-start work
    // (the first-start program, the sample scans, the user data folder), the font list of the
    // settings pages and the playback engine are left to a start that shows the program.
    SetProfileKeyNames(LoadStringText(IDS_MAKER_NAME), LoadStringText(AFX_IDS_APP_TITLE));
    CheckMusicFont();
    if (!printForm)
        RunFirstStartProgram(m_strProgramFolder);
    AfxSetDocManager(std::make_unique<CDocManager>());
    AfxGetDocManager()->RecentFiles().ReadList();
    DetectPdfPrinters();
    CAppCatalogueEnvironment env;
    env.documentsFolder = GetDocumentsFolder();
    // The other product gives one path without a line feed; the setting holds line-fed entries.
    env.defaultVstPluginPath = VstPluginListFromText(GetDefaultVstPluginPath()).c_str();
    // The font lists of the settings pages offer the installed families, read once.
    if (!printForm)
        ListFontFaces(m_fontFaces);
    env.fontFaces = m_fontFaces;
    for (int kind = 1; kind <= 3 && env.firstInstalledPdfDriver == 0; ++kind)
        if (m_bPdfPrinterPresent[kind])
            env.firstInstalledPdfDriver = kind;
    BuildApplicationPreferencesSchema(*this, env);
    RegisterApplicationHiddenSettings(*this, env);
    SetApplicationProperties(this);
    // The guitar chord dialog's first opening of the run starts from the library.
    MarkLastGuitarChordUndefined();
    InstallPropertiesDialogHooks();
    if (!printForm)
        InstallSampleImages();
    // The interactive loader of scanned pages asks for the threshold of grey and colour pages.
    static CThresholdPrompt thresholdPrompt;
    SetThresholdPrompt(&thresholdPrompt);
    SetVstBeforeFirstOpen(&FlushRecoveryCopies);
    SetVstProblemNotifier(&PostVstProblems);
    if (!printForm)
        CreateUserDataFolder();
    // The console's scroll bars are made by class name.
    CVZScrollBar::RegisterClass();
    // 14.
    if (!RegisterTemplates())
        return FALSE;
    // 15.
    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME_RES, kMainFrameStyle)) {
        return FALSE;  // a frame that failed to be made has freed itself
    }
    m_pMainWnd = frame;
    // Long work shows the progress dialog from now on.
    InstallProgressDialog();
    // 16 to 19. A print plays nothing: no engine, ports or MIDI thru.
    if (!printForm)
        LoadEngine();
    // Before the command line opens a document and the window shows a name.
    LoadInstrumentNames();
    if (!printForm) {
        CreatePortManager();
        StartThru();
    }
    // 20.
    bool offerTaskWindow = true;
    if (!ProcessCommandLine(info, offerTaskWindow))
        return FALSE;
    // 21, 22.
    if (m_splash)
        m_splash->Close();
    frame->ShowWindow(m_nCmdShow);
    frame->UpdateWindow();
    frame->ActivateFrame(-1);
    frame->DragAcceptFiles(TRUE);
    m_hWndHandOver = frame->m_hWnd;
    {
        std::lock_guard<std::mutex> lock(m_handOverLock);
        if (!m_handedOver.empty())
            frame->PostMessage(WM_OPEN_HANDED_OVER);
    }
    // 23.
    const int launches = std::max(GetHiddenInt(kSettingLaunchCount), 0) + 1;
    SetHiddenInt(kSettingLaunchCount, launches);
    if (launches % 1000 == 0) {
        CString count;
        count.Format("%d", launches);
        AfxMessageBox(FormatStringId(IDS_LAUNCH_CONGRATULATION, count), MB_OK | MB_ICONINFORMATION);
    }
    // 24 to 27.
    OnAppAbout();
    ReadNotationProgramCommand();
    if (HasRecoveryFiles())
        frame->PostMessage(WM_RECOVERY_OFFER);
    else if (offerTaskWindow && GetBool(kSettingShowTaskWindow))
        frame->PostMessage(WM_COMMAND, ID_TASK_WINDOW);
    m_nExitCode = 0;
    return TRUE;
}

BOOL CKantorel4App::RegisterTemplates()
{
    CDocManager* manager = AfxGetDocManager();
    auto add = [manager](std::unique_ptr<CMultiExtDocTemplate> t) {
        CMultiExtDocTemplate* raw = t.get();
        manager->AddDocTemplate(std::move(t));
        return raw;
    };
    m_pScoreTemplate = static_cast<CKantorelMultiDocTemplate*>(
        add(std::make_unique<CKantorelMultiDocTemplate>(IDR_QSNTYPE_RES, RUNTIME_CLASS(CKantorel4Doc),
                                                        RUNTIME_CLASS(CEMFFrame), RUNTIME_CLASS(CKantorel4View))));
    m_pOverviewTemplate = add(std::make_unique<CMultiExtDocTemplate>(
        IDR_MIDITYPE_RES, RUNTIME_CLASS(CKantorel4Doc), RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiOverView)));
    m_pPianoRollTemplate = add(std::make_unique<CMultiExtDocTemplate>(
        IDR_MIDITYPE_RES, RUNTIME_CLASS(CKantorel4Doc), RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CMidiPianoRoll)));
    m_pEventListTemplate = add(std::make_unique<CMultiExtDocTemplate>(
        IDR_MIDITYPE_RES, RUNTIME_CLASS(CKantorel4Doc), RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiEventList)));
    m_pKaraokeTemplate = add(std::make_unique<CMultiExtDocTemplate>(
        IDR_KARAOKETYPE_RES, RUNTIME_CLASS(CKantorel4Doc), RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiKaraokeView)));
    return TRUE;
}

BOOL CKantorel4App::ProcessCommandLine(CCommandLineInfo& info, bool& offerTaskWindow)
{
    const std::vector<CString>& args = AfxGetCommandLineArgs();
    if (IsSwitchRS(args)) {
        m_pMainWnd->PostMessage(WM_COMMAND, args[0] == "-r" ? ID_CMD_SWITCH_R : ID_CMD_SWITCH_S);
        offerTaskWindow = false;
        return TRUE;
    }
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileOpen: {
        const size_t firstBox = CMessageBoxService::Instance().Shown().size();
        if (OpenDocumentFile(info.m_strFileName))
            return TRUE;
        ReportNothingOpened(info.m_strFileName, firstBox, false);
        return FALSE;
    }
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
        return PrintFromCommandLine(info);
    default:
        return TRUE;  // no file: no document at start
    }
}

BOOL CKantorel4App::PrintFromCommandLine(const CCommandLineInfo& info)
{
    // Printed without a window and ended; the exit code says whether it printed.
    m_nCmdShow = SW_HIDE;
    m_nExitCode = 1;
    const CString path = AbsolutePath(info.m_strFileName);
    std::string why;
    if (!CSingleInstance::IsAcceptableFile(path.GetString(), &why)) {
        PrintError(path, CString("cannot print: ") + why.c_str());
        return FALSE;
    }
    // Nothing shows, so long work (loading, transcribing) runs inline: the progress dialog would
    // hold every load until its next refresh, half a second later.
    CQuietLoadScope quiet;
    CDocTemplate* t = FindTemplateForFile(path);
    const size_t firstBox = CMessageBoxService::Instance().Shown().size();
    CDocument* doc = t ? t->OpenDocumentFile(path, FALSE) : nullptr;
    if (!doc) {
        ReportNothingOpened(path, firstBox, true);
        return FALSE;
    }
    // Only the pages of a score print: a MIDI song, or a score without pages, would give a blank
    // file reported as printed.
    auto* kdoc = dynamic_cast<CKantorel4Doc*>(doc);
    CScore* score = kdoc && kdoc->HasScore() ? kdoc->GetScore() : nullptr;
    if (score && score->GetPageCount() <= 0)
        score->Recalc(nullptr);  // the pages are laid out when the job begins; count them now
    if (!score || score->GetPageCount() <= 0) {
        PrintError(path, "nothing to print: the document holds no pages of music");
        doc->OnCloseDocument();
        return FALSE;
    }
    if (info.m_nShellCommand == CCommandLineInfo::FilePrintTo && GetPrinterDeviceDefaults(nullptr)) {
        if (auto* dm = static_cast<DEVMODE*>(GlobalLock(m_hDevMode))) {
            std::memset(dm->dmDeviceName, 0, sizeof(dm->dmDeviceName));
            std::strncpy(dm->dmDeviceName, info.m_strPrinterName.GetString(), CCHDEVICENAME - 1);
            GlobalUnlock(m_hDevMode);
        }
    }
    CView* view = doc->GetViews().empty() ? nullptr : doc->GetViews().front();
    const bool printed = view && view->PrintJob(TRUE);
    doc->OnCloseDocument();
    m_nExitCode = printed ? 0 : 1;
    return FALSE;
}

CDocTemplate* CKantorel4App::FindTemplateForFile(LPCSTR lpszPath)
{
    CDocManager* manager = AfxGetDocManager();
    if (!manager || manager->GetTemplates().empty())
        return nullptr;
    for (const auto& t : manager->GetTemplates()) {
        CDocument* open = nullptr;
        if (t->MatchDocType(lpszPath, open) > CDocTemplate::yesAttemptForeign)
            return t.get();
    }
    return manager->GetTemplates().front().get();
}

CDocument* CKantorel4App::OpenDocumentFile(LPCSTR lpszText)
{
    const CString text(lpszText ? lpszText : "");
    CTaskDlg::CloseCurrent();
    if (text == "-r" || text == "-s") {
        if (m_pMainWnd)
            m_pMainWnd->PostMessage(WM_COMMAND, text == "-r" ? ID_CMD_SWITCH_R : ID_CMD_SWITCH_S);
        return nullptr;
    }
    CDocTemplate* t = FindTemplateForFile(text);
    if (!t)
        return nullptr;
    CDocument* open = nullptr;
    if (t->MatchDocType(text, open) == CDocTemplate::yesAlreadyOpen && open && open->IsModified()) {
        if (AfxMessageBox(FormatStringId(IDS_RELOAD_MODIFIED, open->GetTitle()), MB_YESNO | MB_ICONQUESTION) == IDYES) {
            open->OnCloseDocument();
        } else {
            if (!open->GetViews().empty())
                if (CFrameWnd* frame = open->GetViews().front()->GetParentFrame()) {
                    frame->ActivateFrame(-1);
                    if (m_pMainWnd && frame != m_pMainWnd)
                        static_cast<CFrameWnd*>(m_pMainWnd)->ActivateFrame(-1);
                }
            return open;
        }
    }
    return t->OpenDocumentFile(text, TRUE);
}

void CKantorel4App::OnFileNew()
{
    CTaskDlg::CloseCurrent();
    if (m_pScoreTemplate)
        m_pScoreTemplate->OpenDocumentFile(nullptr, TRUE);
}

void CKantorel4App::NewMidiDocument(DWORD flags)
{
    CTaskDlg::CloseCurrent();
    if (!m_pOverviewTemplate)
        return;
    m_dwFlags |= flags;
    m_pOverviewTemplate->OpenDocumentFile(nullptr, TRUE);
    // A document that failed before reading the request leaves none for the next one.
    m_dwFlags &= ~(APPFLAG_NEW_MIDI | APPFLAG_MIDI_INPUT);
}

void CKantorel4App::OnNewMidi() { NewMidiDocument(APPFLAG_NEW_MIDI); }

void CKantorel4App::OnNewMidiInput() { NewMidiDocument(APPFLAG_NEW_MIDI | APPFLAG_MIDI_INPUT); }

void CKantorel4App::OnOpenLastFile() { OpenDocumentFile(GetHiddenString(kHiddenLastFile)); }

void CKantorel4App::OpenWithFilter(int filterIndex, DWORD flags)
{
    m_dwFlags |= APPFLAG_OPEN_KEEPS_FILTER | flags;
    SetHiddenInt(kHiddenOpenFilter, filterIndex);
    OnFileOpen();
}

void CKantorel4App::OnOpenScoreFile() { OpenWithFilter(1, 0); }

void CKantorel4App::OnOpenAnyFile() { OpenWithFilter(3, 0); }

void CKantorel4App::OnOpenMidiFile() { OpenWithFilter(2, APPFLAG_MIDI_FILE_FILTER); }

void CKantorel4App::OnFileOpen()
{
    // Read before anything else: the keys held as the command starts.
    const bool chooseFolder = GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0;
    CView* view = GetActiveView();
    const bool midiView = dynamic_cast<CMidiView*>(view) != nullptr;
    if (m_dwFlags & APPFLAG_OPEN_KEEPS_FILTER)
        m_dwFlags &= ~APPFLAG_OPEN_KEEPS_FILTER;
    else if (view)
        SetHiddenInt(kHiddenOpenFilter, dynamic_cast<CKantorel4View*>(view) ? 1 : 2);

    CString folder;
    bool folderChosen = false;
    if (chooseFolder) {
        MessageBeep(0xFFFFFFFF);
        folderChosen = BrowseForFolder(IDS_SELECT_FOLDER, folder) == BROWSE_FOLDER_CHOSEN;
    }
    if (!folderChosen)
        folder = GetHiddenString(midiView ? kHiddenMidiFolder : kHiddenScoreFolder);

    // The filter pairs, each text ended by a zero byte, the list by one more.
    CResourceBlock filter(IDR_FILE_OPEN_FILTER);
    std::vector<char> filterText(filter.GetData(), filter.GetData() + filter.GetSize());
    filterText.insert(filterText.end(), 2, '\0');
    std::vector<char> selection(kOpenSelectionChars, '\0');
    CFileDialog dialog(TRUE, "qsn", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT, nullptr, nullptr);
    dialog.m_ofn.lpstrFilter = filter.GetSize() ? filterText.data() : nullptr;
    const int index = GetHiddenInt(kHiddenOpenFilter);
    dialog.m_ofn.nFilterIndex = static_cast<DWORD>(index > 0 ? index : 1);
    dialog.m_ofn.lpstrFile = selection.data();
    dialog.m_ofn.nMaxFile = static_cast<DWORD>(selection.size());
    const std::string initial = folder.str();
    dialog.m_ofn.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
    if (dialog.DoModal() != IDOK)
        return;
    SetHiddenInt(kHiddenOpenFilter, static_cast<int>(dialog.m_ofn.nFilterIndex & 0xFF));
    std::vector<CString> paths;
    for (POSITION pos = dialog.GetStartPosition(); pos;)
        paths.push_back(dialog.GetNextPathName(pos));
    for (const CString& path : paths)
        OpenDocumentFile(path);
}

bool CKantorel4App::HasRecoveryFiles() { return ::HasRecoveryFiles(); }

void CKantorel4App::RunRecoveryOffer() { OfferRecovery(*this); }

CDocTemplate* CKantorel4App::GetDocTemplate(UINT mask) const
{
    CDocManager* manager = AfxGetDocManager();
    if (!manager)
        return nullptr;
    UINT bit = 1;
    for (const auto& t : manager->GetTemplates()) {
        if (mask & bit)
            return t.get();
        bit <<= 1;
    }
    return nullptr;
}

int CKantorel4App::CountDocuments(UINT mask) const
{
    CDocManager* manager = AfxGetDocManager();
    int count = 0;
    UINT bit = 1;
    for (size_t i = 0; manager && i < manager->GetTemplates().size(); ++i, bit <<= 1)
        if (mask & bit)
            count += static_cast<int>(manager->GetTemplates()[i]->GetDocuments().size());
    return count;
}

CView* CKantorel4App::GetActiveView() const
{
    auto* main = dynamic_cast<CMDIFrameWnd*>(m_pMainWnd);
    if (!main || !main->m_hWnd)
        return nullptr;
    CMDIChildWnd* child = main->MDIGetActive();
    return child ? child->GetActiveView() : nullptr;
}

void CKantorel4App::SetMainFrameLayout(int kind, bool force)
{
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd))
        frame->SetLayout(kind, force);
}

int CKantorel4App::GetActiveViewKind(int mask) const
{
    CView* view = GetActiveView();
    if (dynamic_cast<CKantorel4View*>(view))
        return mask & 1;
    if (dynamic_cast<CMidiView*>(view))
        return mask & 0x1E;
    return 0;
}

BOOL CKantorel4App::CheckMusicFont()
{
    const std::string fonts = GetSpecialFolder(CSIDL_FONTS, false);
    if (fonts.empty())
        return FALSE;
    int found = 0;
    for (int n = kNewestMusicFont; n >= 1 && !found; --n) {
        char name[32];
        std::snprintf(name, sizeof(name), "Velkan%02d.ttf", n);
        struct stat st {};
        if (stat((fonts + "/" + name).c_str(), &st) == 0)
            found = n;
    }
    if (found == kNewestMusicFont)
        return TRUE;
    // The print forms show no window, so they print without the warning.
    if (!m_bPrintForm)
        AfxMessageBox(IDS_WRONG_FONT_VERSION, MB_OK | MB_ICONWARNING);
    return FALSE;
}

// No first-start program exists here: nothing is started.
void CKantorel4App::RunFirstStartProgram(const CString&) {}

void CKantorel4App::DetectPdfPrinters()
{
    SurveyPdfPrinters(m_bPdfPrinterPresent);
}

// The sample page images are copied from the program folder into a folder of the user's
// documents, once: anything already there under a sample's name (a file, a folder, a FIFO) is left
// alone and never opened, and a copy that fails leaves no file behind. Nothing is reported.
void CKantorel4App::InstallSampleImages()
{
    const CString documents = GetDocumentsFolder();
    if (documents.IsEmpty()) return;
    const std::filesystem::path folder =
        std::filesystem::path(documents.GetString()) / LoadStringText(IDS_SAMPLE_FILES_FOLDER).GetString();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The shipped scans are a few hundred kilobytes each.
    constexpr size_t kMaxSampleBytes = size_t{64} << 20;
    static const char* const kSamples[] = {"Chorale.tif", "Fandango.tif", "Sonatina.tif", "Guitar.tif", "Nocturne.tif"};
    for (const char* name : kSamples) {
        const std::filesystem::path target = folder / name;
        if (std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found) continue;
        FileReadFailure failure = FileReadFailure::None;
        const std::optional<std::vector<BYTE>> bytes =
            ReadFileBytes(GetProgramFilePath(name).GetString(), kMaxSampleBytes, failure);
        if (!bytes || bytes->empty()) continue;
        // Created here and now: a name that appeared meanwhile is not written through.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        const bool copied = ::close(fd) == 0 && done == bytes->size();
        if (!copied) std::filesystem::remove(target, ec);
    }
}

// No other notation program is looked for here.
void CKantorel4App::ReadNotationProgramCommand() {}

// The playback window comes first: the engine posts its messages to it. Songs make their players
// from now on.
void CKantorel4App::LoadEngine()
{
    CMidiPlayer::InstallFactory();
    CMidiPlayback* playback = GetMidiPlayback(true);
    LoadEngineLibrary(playback ? playback->GetSafeHwnd() : nullptr);
}

void CKantorel4App::LoadInstrumentNames() { InitCustomNames(); }

void CKantorel4App::CreatePortManager()
{
    GetMidiPortManager();
    GetVirtualDrumKit();
    GetMidiEventClipboard();
    InstallRecordInputWindows();
    InstallMidiViewServices();
    InstallInstrumentSettingsDialog();
    // The port manager's codes reach the console; a user close of the console lets the document
    // of its song offer the song's conversion.
    SetMidiConsoleNotifier([](int code) { UpdateMidiConsole(nullptr, code); });
    SetMidiConsoleClosedHandler([](CDocument* closed) {
        if (auto* doc = dynamic_cast<CKantorel4Doc*>(closed))
            doc->OnConsoleClosed();
    });
}

void CKantorel4App::StartThru() { StartMidiThru(); }

namespace {

// The engine's notices that the playback window takes before dispatch (0x50A is left to dispatch).
bool IsPlaybackMessage(UINT message)
{
    return (message >= ENGINE_WM_PERIOD && message <= ENGINE_WM_INPUTEVENT) || message == ENGINE_WM_RESERVED2;
}

}  // namespace

BOOL CKantorel4App::PreTranslateMessage(MSG* pMsg)
{
    try {
        // The engine's notices go to the playback window, every other message to the drum kit
        // (which takes the keys of a drum-kit take).
        if (IsPlaybackMessage(pMsg->message)) {
            if (CMidiPlayback* playback = GetMidiPlayback(false); playback && playback->PreTranslateMessage(pMsg))
                return TRUE;
        } else if (CVirtualDrumKit* kit = FindVirtualDrumKit(); kit && kit->FilterKeyMessage(pMsg)) {
            return TRUE;
        }
        return CWinApp::PreTranslateMessage(pMsg);
    } catch (...) {
        AfxMessageBox(IDS_CRITICAL_ERROR, MB_OK | MB_ICONERROR);
        return TRUE;
    }
}

LRESULT CKantorel4App::ProcessWndProcException(std::exception_ptr error, const MSG* pMsg)
{
    CWinApp::ProcessWndProcException(error, pMsg);
    AfxMessageBox(IDS_CRITICAL_ERROR, MB_OK | MB_ICONERROR);
    return 0;
}

BOOL CKantorel4App::IsIdleMessage(MSG* pMsg)
{
    switch (pMsg->message) {
    case WM_TIMER:
    case 0x506:
    case 0x507:
    case 0x508:
    case 0x509:
    case 0x50B:
        return FALSE;
    default:
        return CWinApp::IsIdleMessage(pMsg);
    }
}

BOOL CKantorel4App::OnIdle(LONG lCount)
{
    const BOOL more = CWinApp::OnIdle(lCount);
    // Open plug-in editors keep getting idle time while there are any.
    if (CNativeSoundsPlayer* player = CNativeSoundsPlayer::GetPlayer(); player && player->Idle())
        return TRUE;
    return more;
}

int CKantorel4App::ExitInstance()
{
    SetVstProblemNotifier(nullptr);
    SetVstBeforeFirstOpen(nullptr);
    SetProgressSinkFactory(nullptr);
    // The jukebox stops and closes its documents while the playback window is still there.
    DeleteJukebox();
    // The instruments of the documents closed below send nothing once the window is gone.
    RemoveMidiOutputs();
    RemoveRecordInputWindows();
    // The echo lets go of its inputs before the engine goes.
    StopMidiThru();
    DeleteMidiPlayback();
    DeleteMidiEventClipboard();
    DeleteVirtualDrumKit();
    DeleteMidiPortManager();
    UnloadEngineLibrary();
    m_hWndHandOver = nullptr;
    if (m_instance)
        m_instance->Stop();
    m_instance.reset();
    // The splash window goes while the window layer still exists (a closed splash only hides).
    if (m_splash)
        m_splash->Close();
    m_splash.reset();
    CZoomWnd::ReleaseShared();
    // The copy and its scratch score go with the documents; the empty clipboard stays.
    if (m_scoreClipboard)
        m_scoreClipboard->Release();
    if (CDocManager* manager = AfxGetDocManager(); manager && m_pScoreTemplate) {
        manager->RecentFiles().WriteList();
        // The templates go now, while the window layer they hold menus of still exists.
        manager->CloseAllDocuments(TRUE);
        AfxSetDocManager(nullptr);
        m_pScoreTemplate = nullptr;
        m_pOverviewTemplate = m_pPianoRollTemplate = m_pEventListTemplate = m_pKaraokeTemplate = nullptr;
    }
    const int code = CWinApp::ExitInstance();
    RestoreBoxes();
    return code;
}
