// The playback console: a captionless tool window that mixes and steers the playback of one song.
// Its master section sets the port volume, the general transposition, the tempo and the play
// position and shows the transport state; the track panel below holds one strip per instrument of
// every track. At most one console exists; the document, the main frame, the port manager and the
// player keep it up to date through numbered update codes.
#pragma once

#include "console/MidiConsoleViewProxy.h"
#include "console/TrackPanel.h"
#include "console/VZComboBox.h"
#include "console/VZKit.h"
#include "console/VZScrollBar.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <memory>

class CDocument;
class CMidi;
class CMidiPortManager;

// Control and command ids of the console's template.
namespace console_ids {
constexpr UINT kTemplate = 20609;
constexpr UINT kFrameVolume = 1116, kFrameTranspose = 1120, kFrameTempo = 1123, kFramePosition = 1126,
               kFrameButtons = 1140, kFrameHeaders = 1139, kSeparator = 1133;
constexpr UINT kClose = 20991, kDefault = 20994;
constexpr UINT kVolume = 20888, kVolumeValue = 1118, kPort = 21131, kLeft = 20992, kRight = 20993;
constexpr UINT kTranspose = 21129, kTempo = 20889, kTempoValue = 1125, kDefaultTempo = 2109;
constexpr UINT kPosition = 21103, kPositionValue = 1128;
constexpr UINT kRewind = 20983, kStop = 20984, kPlay = 20985, kRecord = 20986;
constexpr UINT kHeadTrack = 1129, kHeadPart = 1131, kPartNames = 32819, kLock = 21033;
constexpr UINT kInstrumentsButton = 21032, kInstrumentsLabel = 21031;
// The document's commands the console runs.
constexpr UINT kCmdPlayPause = 32869, kCmdStop = 32870, kCmdRewind = 32871, kCmdShowConsole = 32872,
               kCmdDefaultTempo = 32889, kCmdMidiToScore = 32890;
// The console's remembered place (hidden application properties).
constexpr int kPropLeft = 1280, kPropTop = 1281;
}  // namespace console_ids

// Each of red, green and blue moved by delta and clamped to 0..255; the fourth byte is dropped.
COLORREF AdjustColor(COLORREF colour, int delta);

// The places of the four transport buttons, in the order Rewind, Play, Stop, Record: each of its
// size, side by side, the row centred on the union of the template rectangles, at its top.
void PlaceTransportButtons(const CRect& unionRect, const CSize sizes[4], CRect out[4]);

// The console's non-client hit test from the default answer: the client area and the side borders
// drag the window, the top corners size the top edge and the bottom corners the bottom edge.
UINT MapConsoleHitTest(UINT defaultHit);
// The sizing rectangle under the console's rules: fixed width (kept at the right edge when a left
// edge is dragged), height at least the minimum (kept at the bottom when a top edge is dragged).
void ApplyConsoleSizing(UINT edge, RECT& rect, int minWidth, int minHeight);
// Clamps a window rectangle into the work area edge by edge, then restores the minimum size.
void ClampConsoleRect(CRect& rect, const CRect& workArea, int minWidth, int minHeight);
// The position label of a tick: "%d:%d" of measure + 1 and beat + 1.
CString FormatConsolePosition(const CMidi& song, int tick);

class CMidiConsole : public CDialog, public IVZActivationFollower {
public:
    explicit CMidiConsole(CMidi* song, CWnd* parent = nullptr);
    ~CMidiConsole() override;

    // The console, if one exists.
    static CMidiConsole* GetCurrent();

    void SetSong(CMidi* song);
    CMidi* GetSong() const { return m_pSong; }
    CDocument* GetSongDocument() const;

    int OnMidiUpdate(void* sender, int code, const void* hint);
    void RefreshAll();
    void UpdatePlayPosition();
    void UpdateTransportState();
    void UpdateTempo();
    void SetTempo(double tempo);
    void ShowTempo();
    void UpdateVolume();
    void ApplyVolume(int percent);
    void OnTranspositionChange();
    void OnDefault();
    // Refreshes a range of columns of every strip.
    void RefreshStrips(int first, int last);

    // Closing: by the user (may offer the song's conversion) or from another window.
    void OnBnClickedClose();
    void SetFollowActivation(bool follow) override { m_bFollowActivation = follow ? 1 : 0; }
    bool IsFollowingActivation() const { return m_bFollowActivation != 0; }
    void SetOfferConversion(bool offer) { m_bOfferConversion = offer ? 1 : 0; }

    // Scroll handlers of the master bars (code, thumb position).
    void OnVolumeScroll(UINT code, int pos);
    void OnTempoScroll(UINT code, int pos);
    void OnPositionScroll(UINT code, int pos);
    void OnLeftClick(bool doubleClick);
    void OnRightClick(bool doubleClick);
    void OnLockClick();

    // Read-outs for tests and the screenshots.
    CTrPlDlg& GetTrackPanel() { return m_panel; }
    CVZScrollBar& GetVolumeBar() { return m_volumeBar; }
    CVZScrollBar& GetTempoBar() { return m_tempoBar; }
    CLScroll& GetPositionBar() { return m_positionBar; }
    CVZComboBox& GetPortBox() { return m_portBox; }
    CVZComboBox& GetTransposeBox() { return m_transposeBox; }
    CVZButton& GetTransportButton(UINT id);
    CMidiConsoleViewProxy* GetViewProxy() const { return m_pProxy.get(); }
    double GetShownVolume() const { return m_volume; }
    double GetShownTempo() const { return m_tempo; }
    int GetMargin() const { return m_nMargin; }
    CRect GetMinRect() const { return m_rcMin; }
    bool IsSavingPlacement() const { return m_bSavePlacement != 0; }
    bool IsThumbDragging() const { return m_bThumbDrag != 0; }
    static int GetSkipCount();

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}
    void PostNcDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnClose();
    void OnDestroy();
    BOOL OnEraseBkgnd(CDC* dc);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnSize(UINT type, int cx, int cy);
    void OnMove(int x, int y);
    LRESULT OnNcHitTest(WPARAM wParam, LPARAM lParam);
    LRESULT OnSizing(WPARAM wParam, LPARAM lParam);

    void LayoutFrames();
    void PlaceTransport();
    void ReplaceCombo(CVZComboBox& box, UINT id);
    void CreateTrackPanel(const CRect& window);
    void ClampAndMove(CRect& rect);
    CRect ItemRect(UINT id) const;
    void SetItemRect(UINT id, const CRect& rect);
    void RunDocumentCommand(UINT id);
    void SavePlacement();
    bool Checked(UINT id) const;
    void SetChecked(UINT id, bool on);
    void EnableItem(UINT id, bool on);
    CMidiPortManager* PortManager() const;

    CVZScrollBar m_volumeBar;
    CVZScrollBar m_tempoBar;
    CLScroll m_positionBar;
    CVZButton m_rewind;
    CVZButton m_stop;
    CVZButton m_play;
    CVZButton m_record;
    CVZComboBox m_transposeBox;
    CVZComboBox m_portBox;
    CScrollBar m_volumeHolder;
    CScrollBar m_tempoHolder;
    CScrollBar m_positionHolder;

    BYTE m_bOfferConversion = 1;
    BYTE m_bFollowActivation = 1;
    CMidi* m_pSong = nullptr;
    CTrPlDlg m_panel;
    int m_bThumbDrag = 0;
    signed char m_nTransposition = 0;
    double m_volume = 0;
    double m_tempo = 0;
    int m_bPlaying = 0;
    int m_bPaused = 0;
    int m_bRecording = 0;
    CBrush m_faceBrush;
    CBrush m_darkBrush;
    COLORREF m_faceColor = 0;
    COLORREF m_textColor = 0;
    COLORREF m_darkColor = 0;
    HCURSOR m_hHand = nullptr;
    CRect m_rcMin;
    int m_nMargin = 0;
    int m_bSavePlacement = 0;
    // The document whose close follows the window's destruction (user close).
    CDocument* m_pCloseDocument = nullptr;
    bool m_bClosing = false;
    // The hidden view in the song's document that passes the document's MIDI updates on.
    std::unique_ptr<CMidiConsoleViewProxy> m_pProxy;

    DECLARE_MESSAGE_MAP()
};

// Hands an update code to the console, if any; its answer, else 0.
int UpdateMidiConsole(void* sender, int code, const void* hint = nullptr);
// The player's periodic position update for a song the console shows.
void UpdateMidiConsolePosition(CMidi* song);
// Unlocks every instrument of the console's song and unchecks its Lock box.
void ClearMidiConsoleLock();
// Whether the console exists and shows this song.
bool MidiConsoleShows(const CMidi* song);
// Creates the console for the song (owner: the main window), switches it to the song, or, when it
// shows the song already, closes it. The answer: whether a console shows the song afterwards.
bool ToggleMidiConsole(CMidi* song);
// Closes the console, if any, without offering a conversion.
void CloseMidiConsole();
// What a user close does with the song's document once the console is gone (the program's
// document offers its conversion). Without a handler a document without a score of its own runs
// its conversion command.
void SetMidiConsoleClosedHandler(void (*handler)(CDocument* document));
