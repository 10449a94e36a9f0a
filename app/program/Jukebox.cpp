/*
 * Plays a list of files one after another, driven by messages to a window of its own. A posted
 * start loads and starts the first file; the notice that it is playing loads the following one
 * ahead into m_next, and the notice of its end closes it and lets Advance move m_next to
 * m_current, after a pause if one is set. m_nextIndex runs ahead with the loading, while
 * m_currentIndex follows the file being played. Registered windows hear of loading and position
 * through posted notices. StopAll brings the list to rest and is also the way out when no file is
 * left.
 */
#include "app/program/Jukebox.h"

#include "app/program/Kantorel4App.h"
#include "app/program/Kantorel4Doc.h"
#include "playback/MidiPlayback.h"
#include "tools/progress/ProgressWorker.h"

#include <algorithm>
#include <string>

namespace {

std::unique_ptr<CJukebox> g_jukebox;

}  // namespace

BEGIN_MESSAGE_MAP(CJukebox, CWnd)
    ON_MESSAGE(WM_USER, OnPlaybackStarted)
    ON_MESSAGE(WM_USER + 1, OnPlaybackStopped)
    ON_MESSAGE(WM_JUKEBOX_START, OnStartList)
    ON_MESSAGE(WM_JUKEBOX_STOP, OnStopList)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CJukebox::CJukebox()
{
    LPCSTR windowClass = AfxRegisterWndClass(0);
    // A child window needs a parent, so without a main window a popup is made instead. It has no
    // size and is not made visible; it serves to receive messages and the timer.
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
        CreateEx(0, windowClass, "JukeboxWnd", WS_CHILD, CRect(0, 0, 0, 0), main, JUKEBOX_WINDOW_ID);
    else
        CreateEx(0, windowClass, "JukeboxWnd", WS_POPUP, CRect(0, 0, 0, 0), nullptr, JUKEBOX_WINDOW_ID);
}

CJukebox::~CJukebox()
{
    // Must come before DestroyWindow, as it needs the handle to leave the playback's listeners and
    // to kill the timer.
    StopAll();
    if (GetSafeHwnd())
        DestroyWindow();
}

// Accepts both separators: "songs/a.mid" and "songs\a.mid" both give "a.mid". A path without a
// separator comes back whole.
CString JukeboxDisplayName(const CString& path)
{
    const std::string& text = path.str();
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? path : CString(text.substr(slash + 1).c_str());
}

CString CJukebox::GetEntry(int index) const
{
    return index >= 0 && index < GetEntryCount() ? m_playList[static_cast<size_t>(index)] : CString();
}

CString CJukebox::GetDisplayName(int index) const { return JukeboxDisplayName(GetEntry(index)); }

// Removes the first match only; a file listed twice keeps its second entry.
bool CJukebox::RemoveEntry(const CString& path)
{
    const auto at = std::find(m_playList.begin(), m_playList.end(), path);
    if (at == m_playList.end())
        return false;
    m_playList.erase(at);
    return true;
}

void CJukebox::SwapEntries(int first, int second)
{
    if (first < 0 || second < 0 || first >= GetEntryCount() || second >= GetEntryCount())
        return;
    std::swap(m_playList[static_cast<size_t>(first)], m_playList[static_cast<size_t>(second)]);
}

void CJukebox::SetPause(int seconds) { m_pause = std::clamp(seconds, 0, JUKEBOX_MAX_PAUSE); }

void CJukebox::AddListenerAndStart(HWND window)
{
    if (!window)
        return;
    // The window is registered before the start is posted, so it hears the first loading notice.
    // If a file is already current, OnStartList ignores the message and the list plays on.
    m_listeners.push_back(window);
    PostMessage(WM_JUKEBOX_START);
}

void CJukebox::RemoveListenerAndStop(HWND window)
{
    if (!window)
        return;
    std::erase(m_listeners, window);
    PostMessage(WM_JUKEBOX_STOP);
}

void CJukebox::Broadcast(UINT notice)
{
    const std::vector<HWND> listeners = m_listeners;
    for (HWND window : listeners)
        ::PostMessage(window, notice, 0, 0);
}

// Tries the entries from m_nextIndex on and leaves the index at the one that opened. If entry 1
// fails and entry 2 opens, it returns with m_nextIndex at 2; when none opens, the index equals the
// entry count and the result is null. Callers that want the following file must raise the index
// first.
std::unique_ptr<CKantorel4Doc> CJukebox::LoadNext()
{
    m_loading = true;
    for (; m_nextIndex < GetEntryCount(); ++m_nextIndex) {
        // The file opens without progress dialogs and without the image-association warning.
        CKantorel4App* app = GetKantorelApp();
        // Remembers whether the flag was already set, so that only a flag set here is cleared
        // afterwards.
        const bool flagWasSet = app && (app->m_dwFlags & APPFLAG_JUKEBOX_OPENING) != 0;
        if (app)
            app->m_dwFlags |= APPFLAG_JUKEBOX_OPENING;
        auto doc = std::make_unique<CKantorel4Doc>();
        // The unique_ptr owns the document; with auto-delete on, OnCloseDocument would delete it a
        // second time.
        doc->m_bAutoDelete = FALSE;
        BOOL opened = FALSE;
        {
            CQuietLoadScope quiet;
            opened = doc->OnOpenDocument(m_playList[static_cast<size_t>(m_nextIndex)]);
        }
        if (app && !flagWasSet)
            app->m_dwFlags &= ~APPFLAG_JUKEBOX_OPENING;
        if (opened) {
            m_loading = false;
            return doc;
        }
        doc->OnCloseDocument();
    }
    m_loading = false;
    return nullptr;
}

LRESULT CJukebox::OnStartList(WPARAM, LPARAM)
{
    if (m_current)
        return 0;
    if (CMidiPlayback* playback = GetMidiPlayback(true)) {
        // Removing before adding keeps this window from being registered twice, which would bring
        // each notice twice.
        playback->RemoveListener(GetSafeHwnd());
        playback->AddListener(GetSafeHwnd());
    }
    // A pause left from an earlier list is over.
    KillTimer(JUKEBOX_PAUSE_TIMER);
    m_active = true;
    m_pauseState = PauseState::none;
    m_currentIndex = m_nextIndex = 0;
    StartFirst();
    return 0;
}

LRESULT CJukebox::OnStopList(WPARAM, LPARAM)
{
    StopAll();
    return 0;
}

void CJukebox::StartFirst()
{
    if (m_current)
        return;
    Broadcast(WM_JUKEBOX_LOADING);
    m_current = LoadNext();
    // Taken after loading, since LoadNext may have skipped entries at the head of the list.
    m_currentIndex = m_nextIndex;
    Broadcast(WM_JUKEBOX_LOADED);
    if (m_current) {
        StartCurrent();
        return;
    }
    // Nothing in the list could be opened.
    StopAll();
    Broadcast(WM_JUKEBOX_POSITION);
}

// A file that fails to start leads through FileEnded and Advance back to here, so the list moves
// on until a file starts, a pause begins or the list ends.
void CJukebox::StartCurrent()
{
    if (m_current->StartPlayback())
        return;
    // The file did not start (a document without a song sends no notice): it ends here as a stop
    // does, with the following file loaded first as a start would have. Stop notices the playback
    // window posted for this start find the jukebox gone on (IsStaleNotice).
    if (!m_next) {
        Broadcast(WM_JUKEBOX_LOADING);
        ++m_nextIndex;
        m_next = LoadNext();
        Broadcast(WM_JUKEBOX_LOADED);
    }
    FileEnded();
}

// A stop notice counts only while the list is active and the playback is at rest; one that arrives
// when a further file is already running must not end that file.
bool CJukebox::IsStaleNotice() const
{
    const CMidiPlayback* playback = GetMidiPlayback(false);
    return !m_active || (playback && playback->IsRunning());
}

LRESULT CJukebox::OnPlaybackStarted(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 0)
        return OnPlaybackStopped(wParam, lParam);
    if (!m_active)
        return 0;
    Broadcast(WM_JUKEBOX_POSITION);
    // A further start notice for the same file finds m_next filled and returns, so the index is
    // not raised twice.
    if (m_next)
        return 0;
    ++m_nextIndex;
    m_next = LoadNext();
    Broadcast(WM_JUKEBOX_LOADED);
    if (m_next && !m_current)
        Advance();
    return 0;
}

LRESULT CJukebox::OnPlaybackStopped(WPARAM, LPARAM)
{
    if (IsStaleNotice())
        return 0;
    FileEnded();
    return 0;
}

void CJukebox::FileEnded()
{
    // Advance does nothing while a current document exists, so the close has to come first.
    CloseCurrent();
    if (m_loading)
        Broadcast(WM_JUKEBOX_LOADING);
    Advance();
}

void CJukebox::CloseCurrent()
{
    if (!m_current)
        return;
    m_current->OnCloseDocument();
    m_current.reset();
}

// The pause goes from none to running to elapsed. With m_pause at 5, the first call sets a timer
// of 5000 ms and returns, calls in between do nothing, and the call from OnTimer finds elapsed and
// starts the next file.
void CJukebox::Advance()
{
    if (m_current)
        return;
    if (m_pause > 0) {
        if (m_pauseState == PauseState::none) {
            m_pauseState = PauseState::running;
            SetTimer(JUKEBOX_PAUSE_TIMER, static_cast<UINT>(m_pause * 1000));
            return;
        }
        if (m_pauseState == PauseState::running)
            return;
    }
    m_pauseState = PauseState::none;
    m_currentIndex = m_nextIndex;
    m_current = std::move(m_next);
    if (m_current) {
        StartCurrent();
        return;
    }
    // The list has ended.
    StopAll();
    Broadcast(WM_JUKEBOX_POSITION);
}

void CJukebox::OnTimer(UINT_PTR id)
{
    if (id != JUKEBOX_PAUSE_TIMER)
        return;
    KillTimer(JUKEBOX_PAUSE_TIMER);
    // A pause that the stop of the list cut short starts nothing.
    if (!m_active)
        return;
    m_pauseState = PauseState::elapsed;
    Advance();
}

void CJukebox::StopAll()
{
    CMidiPlayback* playback = GetMidiPlayback(false);
    // Leaves the listeners before the playback is stopped below, so that this stop is not reported
    // back as the end of a file.
    if (playback && GetSafeHwnd())
        playback->RemoveListener(GetSafeHwnd());
    m_active = false;
    if (GetSafeHwnd())
        KillTimer(JUKEBOX_PAUSE_TIMER);
    m_pauseState = PauseState::none;
    if (m_next) {
        m_next->OnCloseDocument();
        m_next.reset();
    }
    if (m_current) {
        // The playback stops before its document is closed, because it may still be playing that
        // document's song.
        if (playback && playback->IsRunning())
            playback->Stop();
        CloseCurrent();
    }
}

CJukebox* GetJukebox(bool create)
{
    if (!g_jukebox && create)
        g_jukebox = std::make_unique<CJukebox>();
    return g_jukebox.get();
}

void DeleteJukebox() { g_jukebox.reset(); }

// Asks for the jukebox without creating it. Between two files, during the pause, there is no
// current document and the answer is false.
bool IsJukeboxPlaying()
{
    const CJukebox* jukebox = GetJukebox(false);
    if (!jukebox || !jukebox->GetCurrentDocument())
        return false;
    const CMidiPlayback* playback = GetMidiPlayback(true);
    return playback && playback->IsRunning();
}
