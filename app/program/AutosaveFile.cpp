#include "app/program/AutosaveFile.h"

#include "app/program/Kantorel4App.h"
#include "app/program/Kantorel4Doc.h"
#include "app/settings/Paths.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/ByteReader.h"
#include "platform/core/Path.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/DocView.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <strings.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kRecoveryNumbers = 10000;

// The numbers held by the documents of this run: their files are never offered or reused.
std::set<int>& NumbersInUse()
{
    static std::set<int> numbers;
    return numbers;
}

bool FileExists(const CString& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path.GetString(), ec));
}

int NumberOfRecoveryName(const CString& name) { return std::atoi(name.GetString() + 7); }

// The folders the user's scores were saved to: those of the recent files and the last score folder.
std::vector<std::string> ScoreFolders()
{
    std::vector<std::string> folders;
    auto add = [&folders](const std::string& file) {
        const size_t slash = file.rfind('/');
        if (slash == std::string::npos) return;
        const std::string folder = file.substr(0, slash + 1);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    };
    if (CDocManager* manager = AfxGetDocManager()) {
        const CRecentFileList& recent = manager->RecentFiles();
        for (int i = 0; i < recent.GetSize(); ++i) add(ToNativePath(recent[i]));
    }
    if (CKantorel4App* app = GetKantorelApp()) {
        const CString folder = app->GetHiddenString(kHiddenScoreFolder);
        if (!folder.IsEmpty()) add(ToNativePath(folder) + "/x");
        add(ToNativePath(app->GetHiddenString(kHiddenLastFile)));
    }
    return folders;
}

// A score save that a killed program finished but never renamed over its target becomes a recovery
// file of the autosave folder, newest first, so that the start offers it with the others; the
// hidden copy goes only once its bytes are safe there.
void AdoptFinishedSaves(const CString& autosaveFolder)
{
    std::vector<FinishedSave> saves;
    for (const std::string& folder : ScoreFolders()) {
        std::vector<FinishedSave> found = FindFinishedSaves(folder);
        saves.insert(saves.end(), found.begin(), found.end());
    }
    std::stable_sort(saves.begin(), saves.end(),
                     [](const FinishedSave& a, const FinishedSave& b) { return a.modified > b.modified; });
    constexpr size_t kMaxScoreBytes = size_t{1} << 30;
    int next = 0;
    for (const FinishedSave& save : saves) {
        const size_t dot = save.target.rfind('.');
        if (dot == std::string::npos || strcasecmp(save.target.c_str() + dot, ".qsn") != 0) continue;
        FileReadFailure failure = FileReadFailure::None;
        const std::optional<std::vector<BYTE>> bytes = ReadFileBytes(save.path, kMaxScoreBytes, failure);
        if (!bytes) continue;
        while (next < kRecoveryNumbers &&
               (NumbersInUse().count(next) || FileExists(autosaveFolder + RecoveryFileName(next))))
            ++next;
        if (next >= kRecoveryNumbers) return;
        const CString copy = autosaveFolder + RecoveryFileName(next);
        if (!WriteFileAtomically(ToNativePath(copy), bytes->data(), bytes->size())) continue;
        ::unlink(save.path.c_str());
    }
}

}  // namespace

CString RecoveryFileName(int number)
{
    CString name;
    name.Format("recover%04d.qsn", number);
    return name;
}

bool IsRecoveryFileName(const CString& name)
{
    if (name.GetLength() != 15 || name.Left(7) != "recover" || name.Mid(11) != ".qsn")
        return false;
    for (int i = 7; i < 11; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

CString GetAutosaveFolder()
{
    const char* temp = std::getenv("TEMP");
    CString folder = temp && *temp ? CString(temp) + "/Autosave" : GetUserDataPath("Autosave");
    std::error_code ec;
    fs::create_directories(folder.GetString(), ec);  // a failure shows in the save, unreported
    return folder + "/";
}

std::vector<CString> FindLeftoverRecoveryFiles()
{
    std::vector<CString> found;
    const CString folder = GetAutosaveFolder();
    AdoptFinishedSaves(folder);
    std::error_code ec;
    for (fs::directory_iterator it(folder.GetString(), ec), end; !ec && it != end; it.increment(ec)) {
        const CString name(it->path().filename().string().c_str());
        std::error_code statError;
        if (!IsRecoveryFileName(name) || !it->is_regular_file(statError) || it->is_symlink(statError))
            continue;
        if (NumbersInUse().count(NumberOfRecoveryName(name)))
            continue;
        found.push_back(folder + name);
    }
    std::sort(found.begin(), found.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
    return found;
}

bool HasRecoveryFiles() { return !FindLeftoverRecoveryFiles().empty(); }

void PostRecoveryOffer()
{
    if (CWnd* main = GetMainWindow())
        main->PostMessage(WM_RECOVERY_OFFER, 0, 0);
}

void OfferRecovery(CKantorel4App& app)
{
    const std::vector<CString> leftovers = FindLeftoverRecoveryFiles();
    if (leftovers.empty())
        return;
    app.m_strPendingFile = leftovers.front();
    if (app.m_nRecoveryAnswer < 0) {
        const CString question = FormatStringId(IDS_RECOVERY_QUESTION, LoadStringText(IDS_MAINFRAME_TITLE));
        app.m_nRecoveryAnswer = AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0;
    }
    if (app.m_nRecoveryAnswer == 1) {
        // The new document writes its own recovery copy before the retrieved file goes.
        app.m_dwFlags |= APPFLAG_FROM_RECOVERY;
        app.OnFileNew();
    }
    std::error_code ec;
    fs::remove(app.m_strPendingFile.GetString(), ec);
}

CAutosaveFile::CAutosaveFile(CKantorel4Doc* document) : m_document(document)
{
    CKantorel4App* app = GetKantorelApp();
    const int last = app ? app->GetHiddenInt(PROP_RECOVERY_COUNTER) : -1;
    const int first = ((last + 1) % kRecoveryNumbers + kRecoveryNumbers) % kRecoveryNumbers;
    const CString folder = GetAutosaveFolder();
    m_number = first;
    for (int step = 0; step < kRecoveryNumbers; ++step) {
        const int candidate = (first + step) % kRecoveryNumbers;
        if (!NumbersInUse().count(candidate) && !FileExists(folder + RecoveryFileName(candidate))) {
            m_number = candidate;
            break;
        }
    }
    NumbersInUse().insert(m_number);
    // A document opened only to be printed from the command line is never edited: it takes a
    // number for the run but leaves the stored counter alone.
    if (app && !app->IsPrintForm())
        app->SetHiddenInt(PROP_RECOVERY_COUNTER, m_number);
    m_fileName = RecoveryFileName(m_number);
}

CAutosaveFile::~CAutosaveFile()
{
    if (m_written) {
        std::error_code ec;
        fs::remove(GetPath().GetString(), ec);
    }
    NumbersInUse().erase(m_number);
}

CString CAutosaveFile::GetPath() const { return GetAutosaveFolder() + m_fileName; }

void CAutosaveFile::Tick()
{
    CKantorel4App* app = GetKantorelApp();
    if (!app)
        return;
    const int interval = app->GetHiddenInt(PROP_AUTOSAVE_ACTION_COUNT);
    if (interval < 1)
        return;
    m_counter = (m_counter + 1) % interval;
    const int mode = app->GetHiddenInt(PROP_AUTOSAVE_RULE);
    if (m_counter == 0 && (mode == 1 || mode == 2))
        Save();
}

bool CAutosaveFile::Save()
{
    if (!m_document || !m_document->HasScore())
        return false;
    ClearSaveError();
    if (!m_document->SaveCopy(GetPath())) {
        // Said once until a recovery copy is written again: the user learns that the work is not
        // kept, and why, without a box at every later attempt.
        if (!m_failureShown) {
            m_failureShown = true;
            AfxMessageBox(SaveFailedText(GetPath()), MB_OK | MB_ICONEXCLAMATION);
        }
        return false;
    }
    m_failureShown = false;
    m_written = true;
    return true;
}
