// The application object: start-up (InitInstance), the message filter, idle time, shutdown, the
// five document templates and file opening, and the single-instance hand-over over a per-user
// socket (a later start hands its file to the running one and ends without a window).
#pragma once

#include "app/dialogs/Splash.h"
#include "app/settings/PropertiesOwner.h"
#include "platform/ui/DocView.h"
#include "platform/ui/WinThread.h"
#include "tools/drum/DrumData.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CCommandLineInfo;
class CMenu;
class CKantorelMultiDocTemplate;
class CMultiExtDocTemplate;
class CScoreClipboard;
class CSingleInstance;
class IScoreStructureTools;

// Application flags (one-shot requests to the next document or dialog).
constexpr DWORD APPFLAG_FROM_MIDI_CONVERSION = 0x2;
constexpr DWORD APPFLAG_OPEN_KEEPS_FILTER = 0x4;
constexpr DWORD APPFLAG_JUKEBOX_OPENING = 0x400;
constexpr DWORD APPFLAG_FROM_SCORE_STRUCTURE = 0x2000;
constexpr DWORD APPFLAG_FROM_RECOVERY = 0x10000;
constexpr DWORD APPFLAG_NEW_MIDI = 0x20000;
constexpr DWORD APPFLAG_MIDI_INPUT = 0x40000;
constexpr DWORD APPFLAG_MIDI_FILE_FILTER = 0x80000;
constexpr DWORD APPFLAG_DRUM_TEMPLATE = 0x100000;
constexpr DWORD APPFLAG_DRUM_PATTERN = 0x200000;

// Commands the start-up posts.
constexpr UINT ID_CMD_SWITCH_R = 32863;
constexpr UINT ID_CMD_SWITCH_S = 32867;
constexpr UINT ID_TASK_WINDOW = 32899;
constexpr UINT WM_RECOVERY_OFFER = 2053;
// The file commands beside New and Open (the task window's buttons post 63529, 32914 and 63530,
// its own names for them).
constexpr UINT ID_NEW_MIDI = 32923;
constexpr UINT ID_NEW_MIDI_INPUT = 32913;
constexpr UINT ID_OPEN_ANY_FILE = 63528;
// The File Open dialog's filter pairs (score files, MIDI files, all files) and the characters its
// selection may take.
constexpr UINT IDR_FILE_OPEN_FILTER = 64;
constexpr size_t kOpenSelectionChars = 4096;
// Settings read at start.
constexpr int kSettingShowTaskWindow = 67;
constexpr int kSettingLaunchCount = 146;
constexpr int kHiddenLastFile = 265;
constexpr int kHiddenScoreFolder = 266;
constexpr int kHiddenMidiFolder = 267;
// The File Open dialog's filter index (1 score files, 2 MIDI files, 3 all files).
constexpr int kHiddenOpenFilter = 177;

class CKantorel4App : public CWinApp, public IPropertiesOwner {
public:
    CKantorel4App();
    ~CKantorel4App() override;

    BOOL InitInstance() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnIdle(LONG lCount) override;
    BOOL IsIdleMessage(MSG* pMsg) override;
    int ExitInstance() override;
    // An exception that escaped a handler: message 1176; the program goes on.
    LRESULT ProcessWndProcException(std::exception_ptr error, const MSG* pMsg) override;

    // Opens a path ("-r" and "-s" post their commands): the already open document is offered for
    // reloading when modified; a file of a refused type is reported by name.
    virtual CDocument* OpenDocumentFile(LPCSTR lpszText);
    CDocTemplate* FindTemplateForFile(LPCSTR lpszPath);
    // File New: an untitled document of the score template, made as the application flags ask.
    void OnFileNew();
    // File Open: the dialog starts at the remembered filter and folder (a variant's filter, else
    // the active view's kind; Shift+Ctrl asks for the folder) and opens every path chosen.
    void OnFileOpen();
    // Start-up step 26 and the crash-recovery offer (message 0x805); virtual so that tests can
    // watch them.
    virtual bool HasRecoveryFiles();
    virtual void RunRecoveryOffer();
    CDocTemplate* GetDocTemplate(UINT mask) const;
    int CountDocuments(UINT mask) const;
    int GetActiveViewKind(int mask) const;
    // The main frame's bar arrangement (print preview asks for kind 4, and forces 1 when it ends).
    void SetMainFrameLayout(int kind, bool force);
    CView* GetActiveView() const;

    // Start-up steps (virtual so that tests can watch their order).
    virtual BOOL CheckMusicFont();
    virtual void RunFirstStartProgram(const CString& programFolder);
    virtual void DetectPdfPrinters();
    virtual void InstallSampleImages();
    virtual void ReadNotationProgramCommand();
    // 16: the engine library, with the playback window once there is one (0 until then).
    virtual void LoadEngine();
    // 17: the instrument and drum names of the custom name sets (the remembered file, or the
    // standard names).
    virtual void LoadInstrumentNames();
    // 18: the process-wide MIDI port manager.
    virtual void CreatePortManager();
    // Start-up step 19: MIDI thru when its setting is on.
    virtual void StartThru();

    // The folder the single-instance socket lives in (tests use their own); empty: the default.
    void SetInstanceFolder(const std::string& folder) { m_instanceFolder = folder; }
    // The folder of the program file (the music fonts are in its "fonts" folder); tests set it.
    void SetProgramFolder(const CString& folder) { m_strProgramFolder = folder; }
    const CString& GetProgramFolder() const { return m_strProgramFolder; }
    // True while the program prints a file named on the command line (/p, /pt) and shows no window.
    bool IsPrintForm() const { return m_bPrintForm; }
    // The installed font families, as start-up read them (empty before, and in a print).
    const std::vector<CString>& GetFontFaces() const { return m_fontFaces; }
    CSplash* GetSplash() const { return m_splash.get(); }
    // The clipboard of score copies the editing commands share; made with the application, its
    // copy freed at exit.
    CScoreClipboard* GetScoreClipboard() const { return m_scoreClipboard.get(); }

    // Paths handed over by later starts (an empty one only raises the window), oldest first.
    bool TakeHandedOver(CString& path);

    // ---- shared helpers of the application (AppCommands.cpp) ----
    // The Program Preferences opened at the page with that string id (0 or less: the first page).
    int ShowPropertiesPage(int pageStringId);
    // The update of every view of every document, template by template, with no sender.
    void UpdateAllDocuments(int hint, CObject* pHint);
    // Every open score recomputes its times.
    void RecalcAllScoreTimes();
    // After the MIDI devices changed: every document takes the new ports, then the playback
    // console refreshes; its answer.
    int RefreshAllMidiPorts();
    // The default printer settings turned to landscape or portrait (when there are settings).
    void SetDefaultPrinterOrientation(bool landscape);
    // A DC of the PDF printer that property 8336 (and 8337 for "Other") names, with the default
    // printer settings; null when there are no settings or no printer of that name.
    HDC CreatePdfPrinterDC();
    // The names of the instrument templates, in table order, appended to the list.
    static void ListInstrumentTemplates(std::vector<CString>& names);
    // The default velocity of a dynamic mark kind (low 8 bits used).
    static int GetDefaultDynamicVelocity(int kind);
    // The menu or sub-menu holding the command (searched depth first in item order), or null.
    static CMenu* FindMenuWithCommand(CMenu* menu, UINT command);
    static int AddComboString(CWnd* combo, const CString& text);
    static BOOL PostToWindow(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam);
    // Opens the text of the string (a web address) with the shell's open verb; nothing when the
    // string is missing.
    void OpenUrlFromString(UINT stringId);
    // Opens a file or address with the shell's open verb under the wait cursor.
    static void OpenWithWaitCursor(CCmdTarget* target, const CString& fileOrAddress);
    // The manual beside the program (strings 1177, then 1202), or message 1312 naming the folder.
    void OpenManual();

    bool m_bStructureChangeRunning = false;
    // The open score documents in the score template's order; whether there is one.
    std::vector<CDocument*> GetOpenScores() const;
    bool HasOpenScore() const { return !GetOpenScores().empty(); }
    CString m_strNotationProgramCommand;
    CString m_strRelayText;
    CString m_strRelayCaption;
    bool m_bPdfPrinterPresent[4] = {};
    DWORD m_dwStartTicks = 0;
    DWORD m_dwFlags = 0;
    // The file the next new document opens in mode 0x10000 (a recovery file).
    CString m_strPendingFile;
    // The answer to the recovery question: -1 not asked yet in this run, 1 Yes, 0 No.
    int m_nRecoveryAnswer = -1;
    // The drum pattern the next drum-pattern document (mode 0x200000) is made from.
    CDrumData m_drumPattern;
    CKantorelMultiDocTemplate* m_pScoreTemplate = nullptr;
    CMultiExtDocTemplate* m_pPianoRollTemplate = nullptr;
    CMultiExtDocTemplate* m_pEventListTemplate = nullptr;
    CMultiExtDocTemplate* m_pOverviewTemplate = nullptr;
    CMultiExtDocTemplate* m_pKaraokeTemplate = nullptr;
    int m_nRelayResult = 0;
    bool m_bRelayDone = false;

private:
    // Step 0 (before the splash): hands the command line to a running instance. TRUE when this
    // start goes on as the first.
    BOOL HandOverToFirstInstance(const CCommandLineInfo& info);
    BOOL RegisterTemplates();
    // Step 20; FALSE ends the start.
    BOOL ProcessCommandLine(CCommandLineInfo& info, bool& offerTaskWindow);
    BOOL PrintFromCommandLine(const CCommandLineInfo& info);

    CString m_strProgramFolder;
    std::vector<CString> m_fontFaces;
    bool m_bPrintForm = false;
    std::unique_ptr<CSplash> m_splash;
    std::unique_ptr<CScoreClipboard> m_scoreClipboard;
    // The score structure command's dialog and build, registered while the application lives.
    std::unique_ptr<IScoreStructureTools> m_structureTools;
    std::unique_ptr<CSingleInstance> m_instance;
    std::string m_instanceFolder;
    std::mutex m_handOverLock;
    std::deque<CString> m_handedOver;
    std::atomic<HWND> m_hWndHandOver {nullptr};

    // ---- commands of the application (AppCommands.cpp) ----
    void OnMidiTimeMbt();
    void OnMidiTimeTicks();
    void OnMidiVelocityValue();
    void OnMidiVelocityPercent();
    void OnUpdateMidiTimeMbt(CCmdUI* pCmdUI);
    void OnUpdateMidiTimeTicks(CCmdUI* pCmdUI);
    void OnUpdateMidiVelocityValue(CCmdUI* pCmdUI);
    void OnUpdateMidiVelocityPercent(CCmdUI* pCmdUI);
    void OnProgramPreferences();
    void OnScanOwnInterface();
    void OnScanScannerInterface();
    void OnUpdateScanOwnInterface(CCmdUI* pCmdUI);
    void OnUpdateScanScannerInterface(CCmdUI* pCmdUI);
    void OnNoFunction() {}
    // New MIDI and MIDI input: an untitled song of the overview template (the input one opens its
    // piano roll for recording).
    void OnNewMidi();
    void OnNewMidiInput();
    void NewMidiDocument(DWORD flags);
    // The most recent file; File Open preset to score files, all files or MIDI files.
    void OnOpenLastFile();
    void OnOpenScoreFile();
    void OnOpenAnyFile();
    void OnOpenMidiFile();
    void OpenWithFilter(int filterIndex, DWORD flags);
    void OnUpdateNoFunction(CCmdUI* pCmdUI);
    // File > Exit: closes the main window, which asks every document to save (a Cancel keeps the
    // program running), closes them and ends the program.
    void OnAppExit();
    // The about box, modal without a parent (start-up step 24 and command 57664).
    void OnAppAbout();
    void OnManualOnline();
    void OnManual();
    void OnDownloadManual();
    void OnInstallPdfDriver(UINT nID);
    void SetMidiDisplay(int id, int value);

    DECLARE_MESSAGE_MAP()
};

// The application object, or null.
CKantorel4App* GetKantorelApp();
// The main window of the current thread, or null.
CWnd* GetMainWindow();
// Makes property trees open the Properties dialog, whose Apply refreshes the current score and marks
// a document whose values changed as modified.
void InstallPropertiesDialogHooks();
// "%1" (or "%s") of the string replaced by the text.
CString FormatStringId(UINT id, const CString& arg);
