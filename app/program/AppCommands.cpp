// The application's own commands (MIDI display options, preferences, scanning interface, manual,
// about box, the PDF printer commands) and the small helpers other parts call on the application.
#include "app/dialogs/AboutDlg.h"
#include "app/dialogs/PdfExportSettingsDlg.h"
#include "app/dialogs/PropertiesDlg.h"
#include "app/program/Kantorel4App.h"
#include "app/program/Kantorel4Doc.h"
#include "console/MidiConsole.h"
#include "app/program/MainFrame.h"
#include "app/program/Views.h"
#include "app/settings/PropertyIds.h"
#include "library/data/InstrumentTemplates.h"
#include "platform/core/GlobalMemory.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Resources.h"
#include "platform/core/StringTable.h"
#include "platform/sys/ShellOpen.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WaitCursor.h"
#include "res/strings/StringIds.h"
#include "score/model/Score.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Bit of PROP_SCANNER_FLAGS: set for the scanner's interface, clear for the program's own. The
// other bits are left as they are when it changes.
constexpr int kScanThroughScanner = 0x8;

// Calls fn for the documents of every registered template, whatever their type, so callers that
// need a score document must cast and test. Without a document manager nothing is called.
template <class Fn>
void ForEachDocument(Fn fn)
{
    CDocManager* manager = AfxGetDocManager();
    if (!manager)
        return;
    for (const auto& t : manager->GetTemplates())
        for (CDocument* doc : t->GetDocuments())
            fn(doc);
}

}  // namespace

// ---- commands ----

void CKantorel4App::SetMidiDisplay(int id, int value)
{
    // Choosing the value already set ends here, which spares a redraw of every view.
    if (GetHiddenInt(id) == value)
        return;
    SetHiddenInt(id, value);
    UpdateAllDocuments(0, nullptr);
}

// The stored values behind the menu pairs: time 0 is MBT and 1 is ticks; velocity 0 is percent and
// 1 is the value. The update handlers below compare with the same numbers, so both sides must
// change together.
void CKantorel4App::OnMidiTimeMbt() { SetMidiDisplay(PROP_MIDI_TIME_DISPLAY, 0); }
void CKantorel4App::OnMidiTimeTicks() { SetMidiDisplay(PROP_MIDI_TIME_DISPLAY, 1); }
void CKantorel4App::OnMidiVelocityValue() { SetMidiDisplay(PROP_MIDI_VELOCITY_DISPLAY, 1); }
void CKantorel4App::OnMidiVelocityPercent() { SetMidiDisplay(PROP_MIDI_VELOCITY_DISPLAY, 0); }

void CKantorel4App::OnUpdateMidiTimeMbt(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(GetHiddenInt(PROP_MIDI_TIME_DISPLAY) == 0);
}
void CKantorel4App::OnUpdateMidiTimeTicks(CCmdUI* pCmdUI) { pCmdUI->SetCheck(GetHiddenInt(PROP_MIDI_TIME_DISPLAY) == 1); }
void CKantorel4App::OnUpdateMidiVelocityValue(CCmdUI* pCmdUI) { pCmdUI->SetCheck(GetHiddenInt(PROP_MIDI_VELOCITY_DISPLAY) == 1); }
void CKantorel4App::OnUpdateMidiVelocityPercent(CCmdUI* pCmdUI) { pCmdUI->SetCheck(GetHiddenInt(PROP_MIDI_VELOCITY_DISPLAY) == 0); }

void CKantorel4App::OnProgramPreferences() { ShowPropertiesPage(-1); }

// The mask is inverted as a DWORD so that only this bit is cleared: flags 0x9 become 0x1, and the
// command below turns 0x1 back into 0x9.
void CKantorel4App::OnScanOwnInterface() { SetHiddenDword(PROP_SCANNER_FLAGS, GetHiddenDword(PROP_SCANNER_FLAGS) & ~static_cast<DWORD>(kScanThroughScanner)); }
void CKantorel4App::OnScanScannerInterface() { SetHiddenDword(PROP_SCANNER_FLAGS, GetHiddenDword(PROP_SCANNER_FLAGS) | kScanThroughScanner); }
void CKantorel4App::OnUpdateScanOwnInterface(CCmdUI* pCmdUI) { pCmdUI->SetRadio((GetHiddenDword(PROP_SCANNER_FLAGS) & kScanThroughScanner) == 0); }
void CKantorel4App::OnUpdateScanScannerInterface(CCmdUI* pCmdUI) { pCmdUI->SetRadio((GetHiddenDword(PROP_SCANNER_FLAGS) & kScanThroughScanner) != 0); }

void CKantorel4App::OnUpdateNoFunction(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }

void CKantorel4App::OnAppExit()
{
    // Sends the main window the same message as its close box, so leaving by the menu takes the
    // same route. Nothing happens before the window exists or after it is gone.
    if (m_pMainWnd && m_pMainWnd->m_hWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

void CKantorel4App::OnAppAbout()
{
    CAboutDlg dlg(false, nullptr);
    dlg.m_runStartTicks = m_dwStartTicks;
    dlg.DoModal();
}

void CKantorel4App::OnManualOnline() { OpenUrlFromString(IDS_MANUAL_ONLINE_URL); }
void CKantorel4App::OnManual() { OpenManual(); }
// The offer to download the manual, modal without a parent; it looks in the program folder.
void CKantorel4App::OnDownloadManual()
{
    CDownloadManualDlg dlg(nullptr);
    if (!m_strProgramFolder.IsEmpty()) {
        CString folder = m_strProgramFolder;
        // Trailing slashes are cut, but a single character is kept so that the root stays "/":
        // "/opt/k//" becomes "/opt/k".
        while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == '/')
            folder = folder.Left(folder.GetLength() - 1);
        dlg.m_programFolder = folder;
    }
    dlg.DoModal();
}

// No installer of a PDF printer ships with this program: the command installs nothing, says so and
// leaves the configured driver as it is.
void CKantorel4App::OnInstallPdfDriver(UINT nID)
{
    // Driver numbers start at 1, so the first command of the range, ID_PDF_INSTALL_FIRST itself,
    // means driver 1. A number without a printer name leaves an empty place in the message.
    const int driver = static_cast<int>(nID - ID_PDF_INSTALL_FIRST) + 1;
    const char* name = PdfDriverPrinterName(driver);
    AfxMessageBox(FormatStringId(IDS_NO_PDF_INSTALLER, name ? name : ""), MB_OK | MB_ICONINFORMATION);
}

// ---- helpers ----

int CKantorel4App::ShowPropertiesPage(int pageStringId) { return ShowPropertiesDialog(nullptr, false, pageStringId); }

void CKantorel4App::UpdateAllDocuments(int hint, CObject* pHint)
{
    // The null sender means that no view is left out as the origin of the change.
    ForEachDocument([&](CDocument* doc) { doc->UpdateAllViews(nullptr, hint, pHint); });
}

void CKantorel4App::RecalcAllScoreTimes()
{
    // Documents of another type, and those without a score, are passed over. Only the times are
    // recalculated; the views are not told to redraw.
    ForEachDocument([](CDocument* doc) {
        if (auto* k = dynamic_cast<CKantorel4Doc*>(doc); k && k->GetScorePtr())
            k->GetScorePtr()->RecalcTimes();
    });
}

// The open documents hear of the changed devices first, then the console is updated, and its
// result is what the caller gets.
int CKantorel4App::RefreshAllMidiPorts()
{
    ForEachDocument([](CDocument* doc) {
        if (auto* k = dynamic_cast<CKantorel4Doc*>(doc)) k->OnMidiDevicesChanged();
    });
    return UpdateMidiConsole(nullptr, 0);
}

// Edits the stored printer settings in place, so later users of m_hDevMode see the new
// orientation. When no settings are held, or they cannot be locked, the request is dropped.
void CKantorel4App::SetDefaultPrinterOrientation(bool landscape)
{
    if (!m_hDevMode)
        return;
    if (auto* settings = static_cast<DEVMODE*>(GlobalLock(m_hDevMode))) {
        settings->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        GlobalUnlock(m_hDevMode);
    }
}

// Null when there are no printer defaults or the settings cannot be locked. The settings stay
// locked just while the context is made from them; the context is not kept here, so releasing it
// falls to the caller.
HDC CKantorel4App::CreatePdfPrinterDC()
{
    PRINTDLG pd;
    if (!GetPrinterDeviceDefaults(&pd) || !m_hDevMode)
        return nullptr;
    auto* settings = static_cast<DEVMODE*>(GlobalLock(m_hDevMode));
    if (!settings)
        return nullptr;
    HDC dc = CreatePdfExportDC(settings);
    GlobalUnlock(m_hDevMode);
    return dc;
}

void CKantorel4App::ListInstrumentTemplates(std::vector<CString>& names)
{
    CInstrumentTemplateList list;
    // Appends to names without clearing it. The length is bounded by the field's size because a
    // name that fills the field has no terminating zero.
    for (int i = 0; i < list.GetCount(); ++i)
        if (const tagInstrumentTemplate* t = list.GetAt(i))
            names.emplace_back(t->name, static_cast<int>(strnlen(t->name, sizeof(t->name))));
}

int CKantorel4App::GetDefaultDynamicVelocity(int kind)
{
    static const int velocities[16] = {0, 0, 0, 45, 55, 65, 75, 85, 95, 105, 115, 110, 110, 35, 125, 80};
    // Only the low byte selects the entry, so 0x103 counts as 3 and gives 45. The mask also rules
    // out a negative index; anything from 16 up, such as -1 masked to 255, gives 85.
    const int k = kind & 0xFF;
    return k < 16 ? velocities[k] : 85;
}

// Searches depth first and returns the menu that holds the command directly, not the top menu it
// was found under. Null when no menu has it.
CMenu* CKantorel4App::FindMenuWithCommand(CMenu* menu, UINT command)
{
    if (!menu)
        return nullptr;
    const int count = menu->GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        if (CMenu* sub = menu->GetSubMenu(i)) {
            if (CMenu* found = FindMenuWithCommand(sub, command))
                return found;
            // An item that opens a submenu has no command of its own to compare.
            continue;
        }
        const UINT id = menu->GetMenuItemID(i);
        // Separators report id 0, so a search for command 0 finds nothing rather than the first
        // separator.
        if (id != 0 && id == command)
            return menu;
    }
    return nullptr;
}

int CKantorel4App::AddComboString(CWnd* combo, const CString& text)
{
    // Returns the new item's index or a negative error code. The message is sent, not posted, so
    // the text pointer need only last for this call.
    return combo ? static_cast<int>(combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()))) : CB_ERR;
}

BOOL CKantorel4App::PostToWindow(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The call returns before the message is handled, so anything lParam points to must outlive
    // it.
    return window ? ::PostMessage(window->GetSafeHwnd(), message, wParam, lParam) : FALSE;
}

void CKantorel4App::OpenUrlFromString(UINT stringId)
{
    const CString address = LoadStringText(stringId);
    if (address.IsEmpty())
        return;
    // An opener that fails at once (no web browser, or none that starts) is reported.
    AfxBeginWaitCursor();
    const bool opened = ShellOpenChecked(address, std::chrono::seconds(3));
    // The wait cursor ends before the message box, which would otherwise open under it.
    AfxEndWaitCursor();
    if (!opened) {
        CString text = LoadStringText(IDS_NO_BROWSER);
        text.Replace("%1", address);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
}

// Does not look at the outcome of the opening, unlike OpenUrlFromString, so a failure is not
// reported here.
void CKantorel4App::OpenWithWaitCursor(CCmdTarget*, const CString& fileOrAddress)
{
    AfxBeginWaitCursor();
    ShellOpen(fileOrAddress);
    AfxEndWaitCursor();
}

void CKantorel4App::OpenManual()
{
    // The program folder first, then where an installed program keeps its documentation.
    std::vector<CString> folders;
    // Gives each folder one trailing slash before comparing, so "/a" and "/a/" count as one. This
    // keeps the search, and the list shown on failure, free of repeats; the order of adding is the
    // order of searching.
    auto add = [&folders](CString folder) {
        if (folder.IsEmpty())
            return;
        if (folder[folder.GetLength() - 1] != '/')
            folder += '/';
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    add(m_strProgramFolder);
    const std::string exe = GetExecutableDir();
    std::error_code ec;
    // Resolving ".." lets this folder match the same one from the data directories below. With the
    // error code a failure does not throw but yields an empty path, which add ignores.
    add(std::filesystem::weakly_canonical(std::filesystem::path(exe) / ".." / "share" / "doc" / "kantorel4", ec).c_str());
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An unset or empty variable falls back to the standard's default, which adds two
    // documentation folders.
    std::stringstream list((dirs && *dirs) ? dirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty())
            add((dir + "/doc/kantorel4").c_str());
    // Both file names are tried in one folder before the next, so either form in an earlier folder
    // wins over a later one.
    for (const CString& folder : folders)
        for (UINT id : {IDS_MANUAL_FILE, IDS_MANUAL_FILE_HTML}) {
            const CString name = LoadStringText(id);
            if (name.IsEmpty())
                continue;
            const CString path = folder + name;
            if (std::filesystem::is_regular_file(path.GetString(), ec)) {
                OpenWithWaitCursor(this, path);
                return;
            }
        }
    CString where;
    for (const CString& folder : folders)
        where += (where.IsEmpty() ? "" : "\n") + folder;
    CString text = LoadStringText(IDS_MANUAL_NOT_FOUND);
    // The searched folders, one per line, take the place of the first '#'; a text without one is
    // shown unchanged.
    const int at = text.Find('#');
    if (at >= 0)
        text = text.Left(at) + where + text.Mid(at + 1);
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

// ---- after Apply in a Properties dialog ----

namespace {

// A document whose values changed is marked modified (closing it then asks to save them); the score
// of the current score view is brought up to date with the new settings.
void OnPropertiesApplied(CPropertyTree& tree, bool valuesChanged)
{
    if (valuesChanged) {
        ForEachDocument([&](CDocument* doc) {
            auto* owner = dynamic_cast<IPropertiesOwner*>(doc);
            // Trees are matched by address, so only the document that owns the edited tree is
            // marked; a tree no open document owns marks none.
            if (owner && (owner->GetSchemaTree() == &tree || owner->GetHiddenTree() == &tree))
                doc->SetModifiedFlag(TRUE);
        });
    }
    // Runs even when no value changed. Without a main frame, a current score view or a score
    // document there is nothing to refresh.
    auto* frame = dynamic_cast<CMainFrame*>(GetMainWindow());
    CView* view = frame ? frame->GetCurrentScoreView() : nullptr;
    auto* doc = view ? dynamic_cast<CKantorel4Doc*>(view->GetDocument()) : nullptr;
    if (!doc)
        return;
    if (CScore* score = doc->GetScorePtr()) {
        score->NumberMeasures();
        score->SyncTimeSignatureLocks();
        score->RecalcTimes();
        score->UpdateVoicePlacements();
    }
    doc->ApplyPlaybackStyles();
    doc->UpdateAllViews(nullptr);
}

}  // namespace

// The handler is a plain function that looks up the documents and the view anew at each Apply, so
// it holds no pointer that a closed document could leave dangling.
void InstallPropertiesDialogHooks()
{
    InstallPropertiesDialog();
    SetPropertiesAppliedHandler(&OnPropertiesApplied);
}
