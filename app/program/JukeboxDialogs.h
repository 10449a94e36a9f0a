// The jukebox's two windows: the play-list dialog (template 364), which edits the list and the
// pause and ends with "Play this list", and the small floating window (template 365) that shows the
// file playing now and the next one, stops the list with "Stop Playing" and is dragged by its body.
#pragma once

#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialog.h"

constexpr UINT IDD_JUKEBOX_DIALOG = 364;
constexpr UINT IDD_JUKEBOX_FLOATING_WINDOW = 365;
constexpr UINT ID_JUKEBOX_COMMAND = 22445;
// The file dialog's filter: pairs of description and pattern, each ended by a zero byte.
constexpr UINT IDR_JUKEBOX_FILTER = 203;

constexpr int kJukeboxList = 2039;
constexpr int kJukeboxAdd = 2012;
constexpr int kJukeboxRemove = 3;
constexpr int kJukeboxMoveUp = 2017;
constexpr int kJukeboxMoveDown = 2018;
constexpr int kJukeboxPause = 2174;
constexpr int kJukeboxNextUp = 2141;
constexpr int kJukeboxNowPlaying = 2142;
constexpr int kJukeboxLoading = 2143;

class CJukeboxDialog : public CDialog {
public:
    explicit CJukeboxDialog(CWnd* pParent = nullptr);

    int m_pause = 2;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnAdd();
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();
    DECLARE_MESSAGE_MAP()

private:
    // The list box shows the play list's display names, with the given selection (-1: none).
    void FillList(int selection = -1);
    void LeavePlayback();
    // "Play this list" is enabled only while the playback window does not play.
    void UpdatePlayButton();

    CListBox m_list;
    CSliderCtrl m_slider;
};

class CJukeboxFloating : public CDialog {
public:
    CJukeboxFloating() = default;
    ~CJukeboxFloating() override;

    CString m_nowPlaying = "----";
    CString m_nextUp = "----";

    // Now playing: the current entry's display name when it lies in the list, else "----"; next up
    // the same for the entry after it; then the edits show them.
    void UpdateTexts();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    void OnShowWindow(BOOL bShow, UINT nStatus);
    LRESULT OnListChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnLoading(WPARAM wParam, LPARAM lParam);
    LRESULT OnLoaded(WPARAM wParam, LPARAM lParam);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    CPoint m_lastCursor;
};

// The process-wide floating window: made from template 365 with the parent when missing and
// create is set (null when that fails); null otherwise.
CJukeboxFloating* GetJukeboxFloating(bool create, CWnd* parent);
