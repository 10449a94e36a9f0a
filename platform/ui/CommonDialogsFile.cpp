// The file dialogs, the folder browser and what every common dialog shares (modes, errors, the
// scripted answers).
#include "platform/ui/CommonDialogs.h"

#include "platform/core/Path.h"
#include "platform/core/StringTable.h"
#include "platform/resource/ResourceSet.h"
#include "platform/resource/ResourceTemplates.h"
#include "platform/ui/CommonDialogsInternal.h"
#include "platform/ui/DocView.h"
#include "res/strings/StringIds.h"
#include "res/ui/ResourceIds.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

// Runs the file dialog and the folder browser, either as drawn windows or, while g_drawn is off,
// from answers supplied by CCommonDialogService and CCommonDialogAnswers. Both routes of the file
// dialog end in CFileDialog::TakeNames, which checks the names and writes the choice into
// m_ofn.lpstrFile. The path getters parse that buffer again on each call, so before DoModal they
// see only the name offered. The commdlg helpers split filters and typed names and convert between
// path lists and NUL-separated text. DoModal and SHBrowseForFolder clear the thread's g_lastError
// first, and CommDlgExtendedError reads it afterwards.
IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)

namespace {

// Off until AfxInstallCommonDialogs runs, so by default a dialog is answered without a window.
// Atomic because any thread may read it while another switches it.
std::atomic<bool> g_drawn{false};
// Kept per thread, so a dialog failing on one thread does not change the code another thread
// reads.
thread_local DWORD g_lastError = 0;

std::string CurrentFolder()
{
    // The error_code overload reports a failure instead of throwing, for example when the working
    // folder was deleted; the root then stands in.
    std::error_code ec;
    std::filesystem::path p = std::filesystem::current_path(ec);
    return ec ? std::string("/") : p.string();
}

bool IsFolder(const std::string& path)
{
    // With an error code the query does not throw; a path that cannot be examined counts as no
    // folder.
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string ParentOf(const std::string& path)
{
    // "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".". Only '/' separates, so
    // backslashes must be converted before.
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    // A path ending in '/' gives an empty name, the root included; SHBrowseForFolder has a case
    // for that.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // Keeps a name in the root from becoming "//name".
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// A text of caller memory, read within max characters.
std::string Bounded(const char* s, size_t max)
{
    if (!s)
        return {};
    // Stops at max even when no NUL is found. A result of exactly max characters therefore means
    // the text did not end within the limit, which the CFileDialog constructor uses to detect a
    // name too long.
    size_t n = 0;
    while (n < max && s[n])
        ++n;
    return std::string(s, n);
}

// The cast matters: tolower is undefined for a negative value, which a plain char above 127 can
// be.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// One '*'/'?' pattern against a name, any case; greedy with one back-track point, so linear time.
bool MatchOne(const std::string& name, const std::string& pattern)
{
    // starP is the position of the last '*' seen and starN is where in the name the text after
    // that '*' was last tried.
    size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            // Let the last '*' swallow one more character and retry what follows it. With "aab"
            // against "*ab", 'a' matches, then 'b' meets the second 'a'; n goes back to 1, and
            // "ab" matches to the end.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars, which may stand for nothing, can be left over: "a*"
    // takes "a", but "a*b" does not.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The entries of a folder: sub-folders and files, names starting with '.' left out, sorted by name
// in any case.
void ListFolder(const std::string& folder, std::vector<std::string>* dirs, std::vector<std::string>* files)
{
    // A folder that cannot be opened yields no entries, and an error during the walk ends it with
    // the entries read so far.
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        // A code of its own, because the loop condition tests ec: one entry whose type cannot be
        // read must not end the listing. Such an entry is listed as a file.
        std::error_code ec2;
        if (it->is_directory(ec2))
            dirs->push_back(name);
        else if (files)
            files->push_back(name);
    }
    auto byName = [](const std::string& a, const std::string& b) {
        return CString(a).CompareNoCase(b.c_str()) < 0;
    };
    // The lists are sorted whole, so they should come in empty; anything already in them would be
    // mixed with the new names.
    std::sort(dirs->begin(), dirs->end(), byName);
    if (files)
        std::sort(files->begin(), files->end(), byName);
}

}  // namespace

namespace commdlg {

CString FormatMessage2(UINT id, const CString& first, const CString& second)
{
    CString text = LoadStringText(id);
    text.Replace("%1", first);
    text.Replace("%2", second);
    return text;
}

CString Number(long long n)
{
    return CString(std::to_string(n));
}

void SetLastError(DWORD error) { g_lastError = error; }

int CItemList::Msg(UINT lbMessage, UINT cbMessage, WPARAM wParam, LPARAM lParam) const
{
    // Sends the list box or the combo box form of the same request, depending on m_combo. Without
    // a window the result is -1, the value of LB_ERR and CB_ERR, so callers need only one failure
    // test.
    return m_wnd ? static_cast<int>(m_wnd->SendMessage(m_combo ? cbMessage : lbMessage, wParam, lParam)) : -1;
}

int CItemList::AddString(LPCSTR text) const { return Msg(LB_ADDSTRING, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }

int CItemList::FindStringExact(int start, LPCSTR text) const
{
    return Msg(LB_FINDSTRINGEXACT, CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text));
}

int CItemList::SelectString(int start, LPCSTR text) const
{
    return Msg(LB_SELECTSTRING, CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text));
}

int CItemList::GetCurSel() const { return Msg(LB_GETCURSEL, CB_GETCURSEL); }

int CItemList::SetCurSel(int index) const { return Msg(LB_SETCURSEL, CB_SETCURSEL, static_cast<WPARAM>(index)); }

void CItemList::ResetContent() const { Msg(LB_RESETCONTENT, CB_RESETCONTENT); }

int CItemList::SetItemData(int index, DWORD_PTR data) const
{
    return Msg(LB_SETITEMDATA, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
}

void CItemList::GetText(int index, CString& text) const
{
    // Emptied first, so an index that is out of range leaves an empty text rather than the
    // previous one.
    text.Empty();
    int n = Msg(LB_GETTEXTLEN, CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    if (n < 0)
        return;
    // The length message does not count the terminating NUL, which the text message writes as
    // well; hence one more byte.
    std::vector<char> buffer(static_cast<size_t>(n) + 1, 0);
    Msg(LB_GETTEXT, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    text = buffer.data();
}

// Reads "Text\0*.txt\0All\0*.*\0\0" as two pairs. The list ends at an empty description, or at
// maxBytes when the closing NUL is not reached.
std::vector<std::pair<CString, CString>> ParseFilter(const char* filter, size_t maxBytes)
{
    std::vector<std::pair<CString, CString>> pairs;
    if (!filter)
        return pairs;
    size_t at = 0;
    auto next = [&](std::string* out) {
        size_t start = at;
        while (at < maxBytes && filter[at])
            ++at;
        // A text cut off by the limit is rejected, so a pair is added only when both of its halves
        // are complete.
        if (at >= maxBytes)
            return false;
        out->assign(filter + start, at - start);
        ++at;
        return true;
    };
    std::string description, patterns;
    while (next(&description) && !description.empty() && next(&patterns))
        pairs.emplace_back(CString(description), CString(patterns));
    return pairs;
}

std::vector<CString> SplitNames(const CString& text)
{
    std::vector<CString> names;
    const std::string& s = text.str();
    // Without a quote the whole text is one name, so a name with spaces needs no quoting. With
    // quotes only the quoted parts count: "a.txt" "b c.txt" gives two names, and anything between
    // them is skipped.
    if (s.find('"') == std::string::npos) {
        CString one(s);
        one.Trim();
        if (!one.IsEmpty())
            names.push_back(one);
        return names;
    }
    size_t i = 0;
    while (i < s.size()) {
        size_t open = s.find('"', i);
        if (open == std::string::npos)
            break;
        size_t close = s.find('"', open + 1);
        // A missing closing quote lets the last name run to the end of the text.
        std::string name = s.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        if (!name.empty())
            names.emplace_back(name);
        if (close == std::string::npos)
            break;
        i = close + 1;
    }
    return names;
}

bool HasWildcard(const CString& name) { return name.FindOneOf("*?") >= 0; }

bool MatchesPatterns(const CString& name, const CString& patterns)
{
    int start = 0;
    const std::string& all = patterns.str();
    // The comparison includes the end, so an empty list or a trailing ';' gives one last empty
    // piece; that piece matches nothing and ends the loop.
    while (start <= static_cast<int>(all.size())) {
        size_t semi = all.find(';', static_cast<size_t>(start));
        std::string one = all.substr(static_cast<size_t>(start), semi == std::string::npos ? std::string::npos
                                                                                             : semi - static_cast<size_t>(start));
        CString trimmed(one);
        trimmed.Trim();
        // "*.*" takes names without a dot as well.
        if (trimmed == "*.*" || trimmed == "*" || (!trimmed.IsEmpty() && MatchOne(name.str(), trimmed.str())))
            return true;
        if (semi == std::string::npos)
            break;
        start = static_cast<int>(semi) + 1;
    }
    return false;
}

std::string ResolveName(const std::string& folder, const CString& name)
{
    // Works on the text alone, without touching the disk, so symbolic links are not followed. From
    // "/home/a", the name "..\b.txt" becomes "/home/a/../b.txt" and then "/home/b.txt". The result
    // starts with '/' in every case, so folder should be an absolute path.
    std::string typed = name.str();
    std::replace(typed.begin(), typed.end(), '\\', '/');
    // A name that starts with a slash ignores folder; an empty folder stands for the root.
    std::string whole = !typed.empty() && typed[0] == '/' ? typed : JoinPath(folder.empty() ? "/" : folder, typed);
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= whole.size()) {
        size_t slash = whole.find('/', i);
        std::string part = whole.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        // At the root there is nothing left to drop, so further ".." parts stay at the root.
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            // Skipping empty parts and "." removes doubled and trailing slashes, so callers can
            // compare the result with "/" or with another resolved path.
            parts.push_back(part);
        }
        if (slash == std::string::npos)
            break;
        i = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    return out.empty() ? std::string("/") : out;
}

bool WriteSelection(const std::vector<std::string>& paths, bool multi, char* buffer, size_t maxChars,
                    WORD* fileOffset, WORD* extOffset, size_t* needed)
{
    // The text is built completely before the buffer is touched. One path gives "/d/a.txt\0" with
    // name offset 3 and extension offset 5; two give "/d\0a.txt\0b.txt\0\0", 16 characters with
    // name offset 3 and extension offset 0.
    std::string content;
    size_t nameAt = 0;
    size_t extAt = 0;
    if (paths.empty())
        return false;
    if (paths.size() == 1 || !multi) {
        const std::string& p = paths.front();
        content = p;
        content.push_back('\0');
        size_t slash = p.find_last_of('/');
        nameAt = slash == std::string::npos ? 0 : slash + 1;
        size_t dot = p.find_last_of('.');
        // The dot must come after the first character of the name. Neither "/d.x/a" nor "/d/.rc"
        // has an extension here, and the offset then points at the closing NUL.
        extAt = dot != std::string::npos && dot > nameAt ? dot + 1 : p.size();
    } else {
        // Only the first path's folder is stored, so all paths must share it; TakeNames checks
        // this before calling.
        std::string folder = ParentOf(paths.front());
        content = folder;
        content.push_back('\0');
        nameAt = content.size();
        for (const std::string& p : paths) {
            content += NameOf(p);
            content.push_back('\0');
        }
        content.push_back('\0');
    }
    // Set before the size check, so a caller whose buffer is too small learns how much to allocate
    // or report.
    if (needed)
        *needed = content.size();
    // Refused as a whole: a short buffer keeps its old content and never receives part of a list.
    if (!buffer || content.size() > maxChars)
        return false;
    std::memcpy(buffer, content.data(), content.size());
    // One path ends with one NUL; a second one, where it fits, keeps what is left of a longer name
    // offered before from reading as more names.
    if (content.size() < maxChars && content.back() == '\0' && (paths.size() == 1 || !multi))
        buffer[content.size()] = '\0';
    // A WORD cannot hold a larger offset, so it stops at 0xFFFF instead of wrapping to a small,
    // misleading one.
    if (fileOffset)
        *fileOffset = static_cast<WORD>(std::min<size_t>(nameAt, 0xFFFF));
    if (extOffset)
        *extOffset = static_cast<WORD>(std::min<size_t>(extAt, 0xFFFF));
    return true;
}

std::vector<std::string> ReadSelection(const char* buffer, size_t maxChars)
{
    // Reverses WriteSelection. A single text is a full path; with more, the first is the folder
    // and the others are names in it, so "/d\0a\0b\0\0" gives "/d/a" and "/d/b".
    std::vector<std::string> texts;
    if (!buffer)
        return texts;
    size_t at = 0;
    while (at < maxChars) {
        size_t start = at;
        while (at < maxChars && buffer[at])
            ++at;
        if (at >= maxChars || at == start)
            break;  // unended text or the closing empty one
        texts.emplace_back(buffer + start, at - start);
        ++at;
    }
    if (texts.size() <= 1)
        return texts;
    std::vector<std::string> paths;
    for (size_t k = 1; k < texts.size(); ++k)
        paths.push_back(JoinPath(texts[0], texts[k]));
    return paths;
}

}  // namespace commdlg

DWORD CommDlgExtendedError() { return g_lastError; }

// ---- modes and scripted answers ----

CCommonDialogAnswers& CCommonDialogAnswers::Instance()
{
    // Created on first use and shared by the whole process, so scripted answers queued anywhere
    // reach the dialogs.
    static CCommonDialogAnswers answers;
    return answers;
}

// Drops the record of what was asked together with the queued answers, so that one script leaves
// nothing behind for the next.
void CCommonDialogAnswers::Clear()
{
    m_colors.clear();
    m_fonts.clear();
    m_prints.clear();
    m_folders.clear();
    m_asked.clear();
}

bool AfxCommonDialogsDrawn() { return g_drawn; }

void AfxInstallCommonDialogs()
{
    // The presenter below needs this flag: its CFileDialog must take the drawn route in DoModal,
    // which would otherwise ask CCommonDialogService again.
    g_drawn = true;
    // The framework's own file prompts (File Open, Save As) become the drawn file dialog too.
    CCommonDialogService::Instance().SetPresenter([](const CCommonDialogService::FilePrompt& prompt) -> std::optional<CString> {
        DWORD flags = OFN_HIDEREADONLY | (prompt.open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
        // The first filter is the document's own ("*.qsn"): a name typed without an extension
        // takes it, as the framework's prompt does on Windows.
        std::string defExt;
        const std::string& filter = prompt.filter.str();
        // From "Notes|*.qsn|All|*.*||" this takes "*.qsn" and keeps "qsn". A pattern such as
        // "*.a;*.b" or "*.*" names no single extension, so defExt stays empty.
        if (size_t bar = filter.find('|'); bar != std::string::npos) {
            const std::string patterns = filter.substr(bar + 1, filter.find('|', bar + 1) - bar - 1);
            if (patterns.size() > 2 && patterns.compare(0, 2, "*.") == 0 &&
                patterns.find_first_of("*?;", 2) == std::string::npos)
                defExt = patterns.substr(2);
        }
        // The dialog keeps the pointer to defExt, and below the one to the title, without copying
        // them. Both strings must therefore outlive dlg, as they do here.
        CFileDialog dlg(prompt.open, defExt.empty() ? nullptr : defExt.c_str(), prompt.fileName, flags,
                        prompt.filter.IsEmpty() ? nullptr : prompt.filter.GetString());
        dlg.m_ofn.lpstrTitle = prompt.title.IsEmpty() ? nullptr : prompt.title.GetString();
        if (dlg.DoModal() != IDOK)
            return std::nullopt;
        return dlg.GetPathName();
    });
}

void AfxRemoveCommonDialogs()
{
    g_drawn = false;
    // From here on DoModal takes its answer from the service, and SHBrowseForFolder from the
    // queued folders.
    CCommonDialogService::Instance().SetPresenter(nullptr);
}

// Id 0 means no template of its own; the drawn file dialog passes an adjusted template to
// DoModalIndirect instead.
CCommonDialog::CCommonDialog(CWnd* pParentWnd) : CDialog(static_cast<UINT>(0), pParentWnd) {}

// ---- CFileDialog ----

BEGIN_MESSAGE_MAP(CFileDialog, CCommonDialog)
    ON_CONTROL(LBN_SELCHANGE, IDC_CD_FILES, OnListChange)
    ON_CONTROL(LBN_DBLCLK, IDC_CD_FILES, OnListDblClk)
    ON_CONTROL(CBN_SELCHANGE, IDC_CD_TYPE, OnTypeChange)
END_MESSAGE_MAP()

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags, LPCSTR lpszFilter,
                         CWnd* pParentWnd, DWORD, BOOL)
    : CCommonDialog(pParentWnd), m_bOpenFileDialog(bOpenFileDialog)
{
    // OFN_EXPLORER is added whatever the caller passes, in keeping with the NUL-separated
    // selection that WriteSelection produces.
    m_ofn.Flags = dwFlags | OFN_EXPLORER;
    // Only the pointer is stored, so the caller's text must stay valid until DoModal has returned.
    // The filter, in contrast, is copied below.
    m_ofn.lpstrDefExt = lpszDefExt;
    // The built-in buffer is the default. A caller may put its own buffer and size into m_ofn
    // before DoModal, and the code then never replaces that one.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = MAX_PATH;
    if (lpszFileName) {
        // Only the name offered; one too long for the buffer is not offered at all.
        std::string offered = Bounded(lpszFileName, MAX_PATH);
        // Strictly less leaves room for the NUL.
        if (offered.size() < MAX_PATH)
            std::memcpy(m_szFileName, offered.c_str(), offered.size() + 1);
    }
    if (lpszFilter) {
        m_strFilter = lpszFilter;
        // Turns "Text|*.txt||" into the NUL-separated form that ParseFilter reads. The extra NUL
        // ends the list even when the closing bars were left out.
        std::replace(m_strFilter.begin(), m_strFilter.end(), '|', '\0');
        m_strFilter.push_back('\0');
        // Points into m_strFilter, which must not be changed from here on.
        m_ofn.lpstrFilter = m_strFilter.c_str();
    }
}

std::vector<std::pair<CString, CString>> CFileDialog::Filters() const { return commdlg::ParseFilter(m_ofn.lpstrFilter); }

std::string CFileDialog::StartFolder() const
{
    // The caller's initial folder comes first, then the folder part of the name offered, then the
    // current folder. A candidate that does not exist is passed over, so a stale setting does not
    // stop the dialog.
    if (m_ofn.lpstrInitialDir) {
        std::string dir = commdlg::ResolveName(CurrentFolder(), CString(Bounded(m_ofn.lpstrInitialDir, 4096)));
        if (IsFolder(dir))
            return dir;
    }
    std::string offered = Bounded(m_ofn.lpstrFile, m_ofn.nMaxFile);
    if (offered.find_first_of("/\\") != std::string::npos) {
        std::string dir = ParentOf(commdlg::ResolveName(CurrentFolder(), CString(offered)));
        if (IsFolder(dir))
            return dir;
    }
    return CurrentFolder();
}

INT_PTR CFileDialog::DoModal()
{
    // Cleared on every run, so an ordinary cancel reads as 0 and not as the failure of an earlier
    // dialog.
    g_lastError = 0;
    CString title = m_ofn.lpstrTitle ? CString(m_ofn.lpstrTitle) : LoadStringText(m_bOpenFileDialog ? AFX_IDS_OPENFILE : AFX_IDS_SAVEFILE);
    if (!g_drawn) {
        CCommonDialogService::FilePrompt prompt;
        prompt.open = m_bOpenFileDialog != FALSE;
        prompt.title = title;
        prompt.fileName = Bounded(m_ofn.lpstrFile, m_ofn.nMaxFile);
        // Puts the parsed pairs back into the '|' form, "Text|*.txt|" and so on, with one closing
        // bar after the last pair.
        for (const auto& [description, patterns] : Filters())
            prompt.filter += description + "|" + patterns + "|";
        if (!prompt.filter.IsEmpty())
            prompt.filter += "|";
        prompt.filterIndex = m_ofn.nFilterIndex;
        if (m_ofn.lpstrInitialDir)
            prompt.initialFolder = Bounded(m_ofn.lpstrInitialDir, 4096);
        std::optional<CString> answer = CCommonDialogService::Instance().PromptFileName(prompt);
        if (!answer)
            return IDCANCEL;
        // A scripted answer names one path, or several on lines of their own.
        std::vector<CString> names;
        int start = 0;
        const std::string& all = answer->str();
        // Splits the answer at line feeds; empty lines are skipped, so a trailing line feed adds
        // no name.
        while (start <= static_cast<int>(all.size())) {
            size_t nl = all.find('\n', static_cast<size_t>(start));
            std::string one = all.substr(static_cast<size_t>(start), nl == std::string::npos ? std::string::npos : nl - static_cast<size_t>(start));
            if (!one.empty())
                names.emplace_back(one);
            if (nl == std::string::npos)
                break;
            start = static_cast<int>(nl) + 1;
        }
        // A scripted answer passes the same checks as a typed one. With no window to return to,
        // Take::stay ends as a cancel too.
        return TakeNames(StartFolder(), names) == Take::ok ? IDOK : IDCANCEL;
    }
    const CDialogTemplate* t = CResourceSet::Instance().FindDialog(static_cast<UINT>(IDD_CD_FILE));
    if (!t) {
        g_lastError = CDERR_FINDRESFAILURE;
        return IDCANCEL;
    }
    // Changed on a copy, because title, button text and list style differ per call while the
    // template in the resource set is shared.
    CDialogTemplate drawn = *t;
    drawn.caption = title;
    for (CControlTemplate& c : drawn.controls) {
        // The selection style has to be in place when the list box is created; it cannot be
        // switched on afterwards.
        if (c.id == IDC_CD_FILES && (m_ofn.Flags & OFN_ALLOWMULTISELECT))
            c.style |= LBS_EXTENDEDSEL;
        if (c.id == IDOK)
            c.text = LoadStringText(m_bOpenFileDialog ? AFX_IDS_CD_OPEN_BUTTON : AFX_IDS_CD_SAVE_BUTTON);
    }
    // Every result other than IDOK, a failure to create the window included, is reported as a
    // cancel.
    return DoModalIndirect(drawn) == IDOK ? IDOK : IDCANCEL;
}

CFileDialog::Take CFileDialog::TakeNames(const std::string& folder, const std::vector<CString>& names)
{
    // Take::stay means the user can correct the input, Take::fail that the dialog must close with
    // an error, and Take::ok that m_ofn holds the choice. All names are checked before anything is
    // written, so a rejected entry leaves m_ofn as it was.
    if (names.empty())
        return Take::stay;
    const bool multi = (m_ofn.Flags & OFN_ALLOWMULTISELECT) != 0;
    // OnOK passes one name when multiple selection is off, but a scripted answer may still have
    // several lines.
    if (names.size() > 1 && !multi)
        return Take::stay;
    std::string defExt = m_ofn.lpstrDefExt ? Bounded(m_ofn.lpstrDefExt, 64) : std::string();
    // Accepts "txt" and ".txt" alike, since the dot is added below; a text of dots only becomes
    // empty and adds nothing.
    defExt.erase(0, defExt.find_first_not_of('.') == std::string::npos ? defExt.size() : defExt.find_first_not_of('.'));
    std::vector<std::string> paths;
    for (const CString& name : names) {
        std::string path = commdlg::ResolveName(folder, name);
        std::string leaf = NameOf(path);
        if (!defExt.empty() && leaf.find('.') == std::string::npos) {
            // A name without an extension takes the default one (when opening, only if the plain
            // name is not there).
            if (!m_bOpenFileDialog || !Exists(path))
                path += "." + defExt;
        }
        if (!(m_ofn.Flags & OFN_NOVALIDATE) && !IsFolder(ParentOf(path))) {
            AfxMessageBox(commdlg::FormatMessage2(AFX_IDP_CD_PATH_NOT_FOUND, name, CString()), MB_OK | MB_ICONEXCLAMATION);
            return Take::stay;
        }
        if (IsFolder(path))
            return Take::stay;  // a folder is not a file to open or save
        // Tested after the default extension was added, so it is the completed path that must
        // exist.
        if (m_bOpenFileDialog && (m_ofn.Flags & OFN_FILEMUSTEXIST) && !Exists(path)) {
            AfxMessageBox(commdlg::FormatMessage2(AFX_IDP_CD_FILE_NOT_FOUND, name, CString()), MB_OK | MB_ICONEXCLAMATION);
            return Take::stay;
        }
        paths.push_back(path);
    }
    // Several files come from one folder, the first one's.
    for (const std::string& p : paths)
        if (ParentOf(p) != ParentOf(paths.front())) {
            AfxMessageBox(commdlg::FormatMessage2(AFX_IDP_CD_PATH_NOT_FOUND, CString(p), CString()), MB_OK | MB_ICONEXCLAMATION);
            return Take::stay;
        }
    if (!m_bOpenFileDialog && (m_ofn.Flags & OFN_OVERWRITEPROMPT) && Exists(paths.front())) {
        // No is the default button, so pressing Enter by reflex keeps the existing file.
        if (AfxMessageBox(commdlg::FormatMessage2(AFX_IDP_CD_REPLACE, CString(paths.front()), CString()),
                          MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
            return Take::stay;
    }
    size_t needed = 0;
    WORD fileOffset = 0;
    WORD extOffset = 0;
    // With a non-empty path list, failure here means the buffer is absent or too small, and needed
    // then holds the size required.
    bool written = commdlg::WriteSelection(paths, multi, m_ofn.lpstrFile, m_ofn.nMaxFile, &fileOffset, &extOffset, &needed);
    // Only the dialog's own buffer may be swapped for a larger one; a caller's buffer stays where
    // the caller put it.
    if (!written && multi && OwnsSelectionBuffer()) {
        // The dialog's own buffer grows to hold any number of files.
        m_selection.assign(needed + 1, '\0');
        m_ofn.lpstrFile = m_selection.data();
        m_ofn.nMaxFile = static_cast<DWORD>(m_selection.size());
        written = commdlg::WriteSelection(paths, multi, m_ofn.lpstrFile, m_ofn.nMaxFile, &fileOffset, &extOffset, &needed);
    }
    // The message names the size needed and the size given, and the caller can find the same cause
    // through CommDlgExtendedError.
    if (!written) {
        g_lastError = FNERR_BUFFERTOOSMALL;
        AfxMessageBox(commdlg::FormatMessage2(AFX_IDP_CD_TOO_LONG, commdlg::Number(static_cast<long long>(needed)),
                                              commdlg::Number(m_ofn.nMaxFile)),
                      MB_OK | MB_ICONEXCLAMATION);
        return Take::fail;
    }
    m_ofn.nFileOffset = fileOffset;
    m_ofn.nFileExtension = extOffset;
    // A title that does not fit with its NUL is left empty rather than cut, so a shortened name is
    // not taken for the real one.
    if (m_ofn.lpstrFileTitle && m_ofn.nMaxFileTitle > 0) {
        std::string leaf = NameOf(paths.front());
        if (leaf.size() < m_ofn.nMaxFileTitle)
            std::memcpy(m_ofn.lpstrFileTitle, leaf.c_str(), leaf.size() + 1);
        else
            m_ofn.lpstrFileTitle[0] = '\0';
    }
    return Take::ok;
}

bool CFileDialog::OwnsSelectionBuffer() const
{
    // True for the fixed array and for the grown m_selection; any other pointer was set by the
    // caller.
    return m_ofn.lpstrFile == m_szFileName || (!m_selection.empty() && m_ofn.lpstrFile == m_selection.data());
}

POSITION CFileDialog::GetStartPosition() const
{
    // The POSITION is not an address but an index counted from 1, which leaves null free to mean
    // the end.
    return commdlg::ReadSelection(m_ofn.lpstrFile, m_ofn.nMaxFile).empty() ? nullptr : reinterpret_cast<POSITION>(uintptr_t{1});
}

CString CFileDialog::GetNextPathName(POSITION& pos) const
{
    std::vector<std::string> paths = commdlg::ReadSelection(m_ofn.lpstrFile, m_ofn.nMaxFile);
    size_t index = reinterpret_cast<uintptr_t>(pos);
    // A null or outdated position gives an empty text and ends the loop. With two paths, position
    // 1 returns the first and becomes 2; position 2 returns the second and becomes null.
    if (index == 0 || index > paths.size()) {
        pos = nullptr;
        return CString();
    }
    pos = index < paths.size() ? reinterpret_cast<POSITION>(uintptr_t{index + 1}) : nullptr;
    return CString(paths[index - 1]);
}

CString CFileDialog::GetPathName() const
{
    // With several files chosen this is the first of them.
    std::vector<std::string> paths = commdlg::ReadSelection(m_ofn.lpstrFile, m_ofn.nMaxFile);
    return paths.empty() ? CString() : CString(paths.front());
}

CString CFileDialog::GetFileName() const { return CString(NameOf(GetPathName().str())); }

CString CFileDialog::GetFileExt() const
{
    std::string leaf = GetFileName().str();
    // Only the last dot counts: "a.tar.gz" has the extension "gz", and GetFileTitle gives "a.tar".
    size_t dot = leaf.find_last_of('.');
    return dot == std::string::npos ? CString() : CString(leaf.substr(dot + 1));
}

CString CFileDialog::GetFileTitle() const
{
    std::string leaf = GetFileName().str();
    size_t dot = leaf.find_last_of('.');
    return CString(dot == std::string::npos ? leaf : leaf.substr(0, dot));
}

CString CFileDialog::GetFolderPath() const
{
    std::string path = GetPathName().str();
    // The empty case is handled here because ParentOf would turn an empty path into ".".
    return path.empty() ? CString() : CString(ParentOf(path));
}

BOOL CFileDialog::OnInitDialog()
{
    CCommonDialog::OnInitDialog();
    auto filters = Filters();
    CWnd* type = GetDlgItem(IDC_CD_TYPE);
    for (const auto& f : filters)
        type->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.first.GetString()));
    // nFilterIndex counts from 1 and the combo box from 0. A value of 2 selects row 1; 0 or a
    // value past the end selects the first row. This must precede Fill, which reads the selected
    // type.
    DWORD index = m_ofn.nFilterIndex >= 1 && m_ofn.nFilterIndex <= filters.size() ? m_ofn.nFilterIndex - 1 : 0;
    type->SendMessage(CB_SETCURSEL, index);
    m_folder = StartFolder();
    Fill();
    std::string offered = Bounded(m_ofn.lpstrFile, m_ofn.nMaxFile);
    // The conversion comes before NameOf, which splits at '/' only.
    SetDlgItemText(IDC_CD_NAME, NameOf(offered.find('\\') != std::string::npos ? ToNativePath(offered) : offered).c_str());
    GotoDlgCtrl(GetDlgItem(IDC_CD_NAME));
    // FALSE tells the framework that the focus has already been set and must not be moved to the
    // first control.
    return FALSE;
}

void CFileDialog::Fill()
{
    SetDlgItemText(IDC_CD_FOLDER, m_folder.c_str());
    CWnd* list = GetDlgItem(IDC_CD_FILES);
    list->SendMessage(LB_RESETCONTENT);
    // Cleared together with the list box, because the item data of the rows are positions in
    // m_dirs.
    m_dirs.clear();
    std::vector<std::string> dirs, files;
    ListFolder(m_folder, &dirs, &files);
    if (m_folder != "/")
        dirs.insert(dirs.begin(), "..");
    for (const std::string& d : dirs) {
        std::string shown = "[" + d + "]";
        int i = static_cast<int>(list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str())));
        m_dirs.emplace_back(d);
        // The data is the position in m_dirs plus one, taken after the push: the first folder gets
        // 1. Files are added without data and keep 0, which is how the handlers tell the two
        // apart.
        list->SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(m_dirs.size()));
    }
    // A pattern typed into the name field wins over the selected type until OnTypeChange clears
    // it. With neither, every file is shown.
    CString patterns = m_pattern;
    if (patterns.IsEmpty()) {
        auto filters = Filters();
        int sel = static_cast<int>(SendDlgItemMessage(IDC_CD_TYPE, CB_GETCURSEL));
        patterns = sel >= 0 && sel < static_cast<int>(filters.size()) ? filters[static_cast<size_t>(sel)].second : CString("*");
    }
    for (const std::string& f : files)
        if (commdlg::MatchesPatterns(CString(f), patterns))
            list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
}

void CFileDialog::Navigate(const std::string& folder)
{
    // Set before Fill, which lists m_folder. The name field is emptied because its text referred
    // to the folder just left; m_pattern stays in force.
    m_folder = folder;
    Fill();
    SetDlgItemText(IDC_CD_NAME, "");
}

void CFileDialog::OnListChange()
{
    CWnd* list = GetDlgItem(IDC_CD_FILES);
    std::vector<int> chosen;
    if (m_ofn.Flags & OFN_ALLOWMULTISELECT) {
        int count = static_cast<int>(list->SendMessage(LB_GETSELCOUNT));
        // Zero or an error leaves chosen empty, so no request is made with a buffer of no size.
        if (count > 0) {
            chosen.resize(static_cast<size_t>(count));
            list->SendMessage(LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(chosen.data()));
        }
    } else if (int sel = static_cast<int>(list->SendMessage(LB_GETCURSEL)); sel >= 0) {
        chosen.push_back(sel);
    }
    std::vector<CString> names;
    for (int i : chosen) {
        if (list->SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(i)) != 0)
            continue;  // a folder
        CString name;
        commdlg::CItemList(list, false).GetText(i, name);
        names.push_back(name);
    }
    // With only folders selected the name field keeps what the user typed.
    if (names.empty())
        return;
    // One name is shown as it is; several are quoted and separated by spaces, the form that
    // SplitNames takes apart in OnOK.
    CString text = names.size() == 1 ? names.front() : CString();
    if (names.size() > 1)
        for (const CString& n : names)
            text += (text.IsEmpty() ? "\"" : " \"") + n + "\"";
    SetDlgItemText(IDC_CD_NAME, text);
}

void CFileDialog::OnListDblClk()
{
    CWnd* list = GetDlgItem(IDC_CD_FILES);
    // The caret marks the row that was clicked, also in a multiple-selection list; the current
    // selection is the fallback.
    int i = static_cast<int>(list->SendMessage(LB_GETCARETINDEX));
    if (i < 0)
        i = static_cast<int>(list->SendMessage(LB_GETCURSEL));
    if (i < 0)
        return;
    size_t dir = static_cast<size_t>(list->SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(i)));
    // The upper bound also rejects LB_ERR, which becomes a huge number when converted to size_t.
    if (dir > 0 && dir <= m_dirs.size()) {
        Navigate(commdlg::ResolveName(m_folder, m_dirs[dir - 1]));
        return;
    }
    // For a file this relies on OnListChange having put its name into the field, since OnOK reads
    // the field and not the list.
    OnOK();
}

void CFileDialog::OnTypeChange()
{
    // Without this Fill would go on using the typed pattern, and the new type would have no
    // effect.
    m_pattern.Empty();
    Fill();
}

void CFileDialog::OnOK()
{
    CString text;
    GetDlgItemText(IDC_CD_NAME, text);
    text.Trim();
    if (text.IsEmpty()) {
        // Enter on a folder of the list opens it.
        CWnd* list = GetDlgItem(IDC_CD_FILES);
        int i = static_cast<int>(list->SendMessage(LB_GETCARETINDEX));
        size_t dir = i >= 0 ? static_cast<size_t>(list->SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(i))) : 0;
        if (dir > 0 && dir <= m_dirs.size())
            Navigate(commdlg::ResolveName(m_folder, m_dirs[dir - 1]));
        return;
    }
    // Quotes are taken apart only when several files are allowed; otherwise the whole text is one
    // name.
    std::vector<CString> names = (m_ofn.Flags & OFN_ALLOWMULTISELECT) ? commdlg::SplitNames(text) : std::vector<CString>{text};
    if (names.size() == 1) {
        if (commdlg::HasWildcard(names.front())) {
            m_pattern = names.front();  // a pattern filters the list; it selects nothing
            Fill();
            return;
        }
        // A typed folder, ".." included, is opened rather than returned. This has to precede
        // TakeNames, which answers a folder with Take::stay and would leave the view unchanged.
        std::string path = commdlg::ResolveName(m_folder, names.front());
        if (IsFolder(path)) {
            Navigate(path);
            return;
        }
    }
    switch (TakeNames(m_folder, names)) {
    case Take::ok: {
        int sel = static_cast<int>(SendDlgItemMessage(IDC_CD_TYPE, CB_GETCURSEL));
        // Stored counting from 1 again, so the caller can tell which type was used and offer it
        // next time.
        if (sel >= 0)
            m_ofn.nFilterIndex = static_cast<DWORD>(sel + 1);
        EndDialog(IDOK);
        break;
    }
    // The buffer cannot be enlarged from within the dialog, so it closes; g_lastError tells this
    // apart from a plain cancel.
    case Take::fail:
        EndDialog(IDCANCEL);
        break;
    case Take::stay:
        GotoDlgCtrl(GetDlgItem(IDC_CD_NAME));
        break;
    }
}

// ---- the folder browser ----

struct ITEMIDLIST {
    // An absolute path with its NUL, held inside the struct so that the whole item is one block to
    // free.
    char path[4096];
};

namespace {

// Shows the sub-folders of m_folder and changes level on a double click. Row i of the list is
// m_entries[i], so the list box must keep the order in which the rows were added.
class CFolderBrowseDlg : public CDialog {
public:
    CFolderBrowseDlg(CString title, CWnd* parent) : CDialog(static_cast<UINT>(0), parent), m_title(std::move(title)) {}
    // Set by the caller before the dialog runs, and holding the chosen folder after IDOK.
    std::string m_folder;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        SetDlgItemText(IDC_CD_BROWSE_TITLE, m_title);
        Fill();
        GotoDlgCtrl(GetDlgItem(IDC_CD_BROWSE_LIST));
        return FALSE;
    }
    void OnOK() override
    {
        // The folder selected in the list, else the one shown.
        commdlg::CItemList list(GetDlgItem(IDC_CD_BROWSE_LIST), false);
        int i = list.GetCurSel();
        // ".." serves only for moving up: OK with that row selected returns the folder shown, not
        // its parent.
        if (i >= 0 && static_cast<size_t>(i) < m_entries.size() && m_entries[static_cast<size_t>(i)] != "..")
            m_folder = commdlg::ResolveName(m_folder, CString(m_entries[static_cast<size_t>(i)]));
        EndDialog(IDOK);
    }
    void OnDblClk()
    {
        commdlg::CItemList list(GetDlgItem(IDC_CD_BROWSE_LIST), false);
        int i = list.GetCurSel();
        if (i < 0 || static_cast<size_t>(i) >= m_entries.size())
            return;
        // ResolveName also handles "..", so the same line goes down a level and up one.
        m_folder = commdlg::ResolveName(m_folder, CString(m_entries[static_cast<size_t>(i)]));
        Fill();
    }
    DECLARE_MESSAGE_MAP()

private:
    void Fill()
    {
        SetDlgItemText(IDC_CD_BROWSE_PATH, m_folder.c_str());
        m_entries.clear();
        // A null file list makes ListFolder leave files out.
        ListFolder(m_folder, &m_entries, nullptr);
        if (m_folder != "/")
            m_entries.insert(m_entries.begin(), "..");
        commdlg::CItemList list(GetDlgItem(IDC_CD_BROWSE_LIST), false);
        list.ResetContent();
        for (const std::string& e : m_entries)
            list.AddString(e.c_str());
    }
    CString m_title;
    std::vector<std::string> m_entries;
};

BEGIN_MESSAGE_MAP(CFolderBrowseDlg, CDialog)
    ON_CONTROL(LBN_DBLCLK, IDC_CD_BROWSE_LIST, OnDblClk)
END_MESSAGE_MAP()

}  // namespace

LPITEMIDLIST SHBrowseForFolder(BROWSEINFO* lpbi)
{
    g_lastError = 0;
    CString title = lpbi && lpbi->lpszTitle ? CString(Bounded(lpbi->lpszTitle, 4096)) : LoadStringText(AFX_IDS_CD_BROWSE_TITLE);
    std::optional<std::string> chosen;
    if (!g_drawn) {
        CCommonDialogAnswers& answers = CCommonDialogAnswers::Instance();
        // Recorded before an answer is looked for, so a request that finds none still shows up in
        // the log.
        answers.m_asked.emplace_back("folder");
        // A relative answer is taken from the current folder. With no answer queued, chosen stays
        // empty and the call ends like a cancel.
        if (std::optional<CString> answer = CCommonDialogAnswers::Take(answers.m_folders))
            chosen = commdlg::ResolveName(CurrentFolder(), *answer);
    } else {
        const CDialogTemplate* t = CResourceSet::Instance().FindDialog(static_cast<UINT>(IDD_CD_FOLDER));
        if (!t) {
            g_lastError = CDERR_FINDRESFAILURE;
            return nullptr;
        }
        CFolderBrowseDlg dlg(title, lpbi && lpbi->hwndOwner ? CWnd::FromHandle(lpbi->hwndOwner) : nullptr);
        dlg.m_folder = CurrentFolder();
        if (dlg.DoModalIndirect(*t) == IDOK)
            chosen = dlg.m_folder;
    }
    // Applies to both routes: a scripted folder must exist too, and the path must fit into the
    // item with its NUL. Null with an error code of 0 therefore covers more than a cancel.
    if (!chosen || chosen->size() >= sizeof(ITEMIDLIST::path) || !IsFolder(*chosen))
        return nullptr;
    // The caller owns the item and releases it with CoTaskMemFree, which calls free; the
    // allocation must stay in the malloc family.
    auto* item = static_cast<ITEMIDLIST*>(std::calloc(1, sizeof(ITEMIDLIST)));
    if (!item)
        return nullptr;
    std::memcpy(item->path, chosen->c_str(), chosen->size() + 1);
    if (lpbi && lpbi->pszDisplayName) {
        // The root has no last part, so its display name is "/" itself.
        std::string leaf = NameOf(*chosen);
        if (leaf.empty())
            leaf = *chosen;
        // The caller's buffer is expected to hold MAX_PATH characters; a longer name is cut, which
        // is acceptable for a text that is only displayed.
        size_t n = std::min<size_t>(leaf.size(), MAX_PATH - 1);
        std::memcpy(lpbi->pszDisplayName, leaf.c_str(), n);
        lpbi->pszDisplayName[n] = '\0';
    }
    return item;
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPSTR pszPath)
{
    if (!pidl || !pszPath)
        return FALSE;
    std::string path = Bounded(pidl->path, sizeof(pidl->path));
    // An item can hold a longer path than the caller's MAX_PATH buffer. Such a path gives an empty
    // text and FALSE, since a cut path could name a different folder.
    if (path.size() >= static_cast<size_t>(MAX_PATH)) {
        pszPath[0] = '\0';
        return FALSE;
    }
    std::memcpy(pszPath, path.c_str(), path.size() + 1);
    return TRUE;
}

// The counterpart of the calloc in SHBrowseForFolder; a null pointer is accepted and does nothing.
void CoTaskMemFree(void* pv) { std::free(pv); }
