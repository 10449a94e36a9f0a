// The mini console: a small fixed-size tool box of the main frame with the transport of the
// active score document (to beginning, stop, play or pause, record) and the spring-loaded tempo
// slider.
#pragma once

#include "ui/toolbox/ToolBox.h"

constexpr UINT ID_MINI_TO_BEGINNING = 1171;
constexpr UINT ID_MINI_STOP = 1172;
constexpr UINT ID_MINI_PLAY_PAUSE = 1173;
constexpr UINT ID_MINI_RECORD = 1174;
constexpr UINT ID_MINI_TEMPO = 1175;
// The document's update hint that refreshes the console.
constexpr int kMiniConsoleHint = 13;

// What the console shows of a document's song.
struct CMiniConsoleSong {
    bool hasMidi = false;
    bool playing = false;
    bool paused = false;
    bool recording = false;
    bool recordingView = false;  // a MIDI view is armed as recording target
};

class CKRMiniConsole : public CKRToolBox {
    DECLARE_DYNAMIC(CKRMiniConsole)
public:
    static constexpr int kWidth = 124;
    static constexpr int kHeight = 44;

    CKRMiniConsole();
    ~CKRMiniConsole() override;

    using CKRToolBox::Create;
    BOOL Create(CFrameWnd* pParent, DWORD dwStyle, UINT nID) override;
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    CSize CalcDynamicLayout(int nLength, DWORD dwMode) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

    // The frame's update of 1171 to 1174: disabled without a score document; recording as the
    // document allows; the others by the enabled flag.
    void UpdateCommand(CCmdUI* pCmdUI, bool hasScoreDocument, bool canRecord) const;
    void EnableControls(bool enable);
    bool IsEnabled() const { return m_bEnabled; }
    // Hint 13 from a document with a song refreshes the buttons; anything else changes nothing.
    void OnDocumentUpdate(const CMiniConsoleSong& song, int hint);
    void Refresh(const CMiniConsoleSong& song);

    CKRToolBoxBtn* GetButton(UINT command) const;
    CKRTempoToolBoxSlider* GetSlider() const { return m_slider.get(); }

protected:
    CSize Place();
    std::unique_ptr<CKRToolBoxBtn> m_toBeginning;
    std::unique_ptr<CKRToolBoxBtn> m_stop;
    std::unique_ptr<CKRToolBoxBtn> m_playPause;
    std::unique_ptr<CKRToolBoxBtn> m_record;
    std::unique_ptr<CKRTempoToolBoxSlider> m_slider;
    bool m_bEnabled = false;
};
