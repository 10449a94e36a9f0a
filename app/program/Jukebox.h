// The jukebox: a hidden window that plays a list of score and MIDI files one after another, with a
// pause of 0 to 5 seconds between them. It opens each file as a document of its own (no views),
// starts its playback, preloads the following file as soon as playback started, and learns from the
// playback window's notices (WM_USER, WM_USER+1) when a file stops. It tells its listener windows
// what it does with posted notices: 0x404 the position changed (a file started, or the list ended),
// 0x405 a file is being loaded, 0x406 loading finished.
#pragma once

#include "platform/core/CString.h"
#include "platform/ui/Wnd.h"

#include <memory>
#include <vector>

class CKantorel4Doc;

constexpr UINT JUKEBOX_WINDOW_ID = 328;
constexpr UINT JUKEBOX_PAUSE_TIMER = 23;
constexpr UINT WM_JUKEBOX_START = WM_USER + 2;
constexpr UINT WM_JUKEBOX_STOP = WM_USER + 3;
constexpr UINT WM_JUKEBOX_POSITION = 0x404;
constexpr UINT WM_JUKEBOX_LOADING = 0x405;
constexpr UINT WM_JUKEBOX_LOADED = 0x406;
constexpr int JUKEBOX_MAX_PAUSE = 5;

class CJukebox : public CWnd {
public:
    enum class PauseState { none, running, elapsed };

    // Creates the window: a child of the main window when there is one, else a hidden popup.
    CJukebox();
    ~CJukebox() override;

    // The play list (changed only by the jukebox dialog).
    int GetEntryCount() const { return static_cast<int>(m_playList.size()); }
    CString GetEntry(int index) const;
    // The text after the last "/" or "\" of the entry's path; empty for an index outside the list.
    CString GetDisplayName(int index) const;
    void AppendEntry(const CString& path) { m_playList.push_back(path); }
    // Removes the first entry equal to the path; false when none is.
    bool RemoveEntry(const CString& path);
    // Exchanges two entries; nothing when either lies outside the list.
    void SwapEntries(int first, int second);

    int GetCurrentIndex() const { return m_currentIndex; }
    int GetNextIndex() const { return m_nextIndex; }
    CKantorel4Doc* GetCurrentDocument() const { return m_current.get(); }
    CKantorel4Doc* GetNextDocument() const { return m_next.get(); }
    bool IsLoading() const { return m_loading; }
    int GetPause() const { return m_pause; }
    void SetPause(int seconds);
    PauseState GetPauseState() const { return m_pauseState; }

    // Appends a window to the listeners and posts the start of the list to the jukebox.
    void AddListenerAndStart(HWND window);
    // Removes a window from the listeners and posts the stop of the list to the jukebox.
    void RemoveListenerAndStop(HWND window);
    const std::vector<HWND>& GetListeners() const { return m_listeners; }
    // Leaves the playback window's listeners, closes the preloaded document, stops the playback of
    // the current one and closes it.
    void StopAll();

protected:
    LRESULT OnPlaybackStarted(WPARAM wParam, LPARAM lParam);
    LRESULT OnPlaybackStopped(WPARAM wParam, LPARAM lParam);
    LRESULT OnStartList(WPARAM wParam, LPARAM lParam);
    LRESULT OnStopList(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    // Opens the files from the next index on until one opens; null at the end of the list.
    std::unique_ptr<CKantorel4Doc> LoadNext();
    void StartFirst();
    void Advance();
    // Starts the current document; a start that fails ends that file as a stop does.
    void StartCurrent();
    void FileEnded();
    void CloseCurrent();
    void Broadcast(UINT notice);
    // A stop notice that came from an earlier start (the playback window runs again) or after the
    // list stopped is not the current file's.
    bool IsStaleNotice() const;

    std::vector<CString> m_playList;
    int m_currentIndex = 0;
    int m_nextIndex = 0;
    std::unique_ptr<CKantorel4Doc> m_current;
    std::unique_ptr<CKantorel4Doc> m_next;
    std::vector<HWND> m_listeners;
    bool m_loading = false;
    int m_pause = 2;
    PauseState m_pauseState = PauseState::none;
    // The list runs: between its start and StopAll.
    bool m_active = false;
};

// The process-wide jukebox: made when missing only with create; null otherwise.
CJukebox* GetJukebox(bool create);
// Exit: the jukebox stops and goes.
void DeleteJukebox();
// The jukebox exists, has a current document and the playback window plays.
bool IsJukeboxPlaying();
// The text after the last "/" or "\" of a path, or the whole path when it has neither.
CString JukeboxDisplayName(const CString& path);
