// The options of a song's transcription into a new score (template 178): whether and how note
// starts and ends are put on a grid, the grids (coupled so that a triplet grid pulls the other
// along), how many voices a staff holds, whether tracks split by channel, and how many measures a
// system holds. "Smooth Voices", "Divide by Beats" and "Systems per Page" are shown and exchanged
// only: the transcription reads none of them.
#pragma once

#include "midi/convert/MidiToScoreOptions.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

class CMidi;

class CMidi2ScoreDialog : public CDialog {
    DECLARE_DYNAMIC(CMidi2ScoreDialog)
public:
    static constexpr UINT IDD = 178;
    static constexpr int kNone = 1040;
    static constexpr int kTuplets = 1041;
    static constexpr int kByChannel = 1042;
    static constexpr int kDivideByBeats = 1043;
    static constexpr int kSmoothVoices = 1044;
    static constexpr int kNoteOff = 1059;
    static constexpr int kNoteDuration = 1060;
    static constexpr int kShorten = 1061;
    static constexpr int kLengthen = 1062;
    static constexpr int kJustify = 1063;
    static constexpr int kDurationLabel = 1088;
    static constexpr int kNoteOnLabel = 1089;
    static constexpr int kNoteOnGrid = 1136;
    static constexpr int kDurationGrid = 1137;
    static constexpr int kMeasuresPerSystem = 1138;
    static constexpr int kSystemsPerPage = 1139;
    static constexpr int kMaxVoices = 1140;

    // The grids' list: "1/128", "1/1", "1/2", "1/4", "1/8", "1/8 Triplet", "1/16", "1/16 Triplet",
    // "1/32", "1/32 Triplet".
    static constexpr int kGridCount = 10;
    static constexpr int kSixteenth = 6;
    static bool IsTripletGrid(int index) { return index == 5 || index == 7 || index == 9; }
    // The grid of a list index in the song's ticks (an index outside the list counts as 1/128).
    static int GridTicks(const CMidi& song, int index);

    CMidi2ScoreDialog(CMidi& song, CWnd* pParentWnd = nullptr);

    int GetNoteOnGridTicks() const { return GridTicks(m_song, m_noteOnGrid); }
    int GetNoteDurationGridTicks() const { return GridTicks(m_song, m_durationGrid); }
    // What the conversion takes: the grids in ticks, the modes, the flags and the two list indexes.
    CMidiToScoreOptions GetOptions() const;

    int m_noQuantization = 1;
    int m_noteOnGrid = 0;
    int m_durationGrid = 0;
    int m_endMode = 0;   // 0 note-on / note-off, 1 note-on / duration
    int m_rounding = 2;  // 0 shorten, 1 lengthen, 2 justify
    int m_interpretTuplets = 0;
    int m_maxVoices = 0;
    int m_byChannel = 0;
    int m_smoothVoices = 1;
    int m_divideByBeats = 1;
    int m_measuresPerSystem = 3;
    int m_systemsPerPage = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnNone();
    void OnEndMode();
    void OnRounding();
    void OnNoteOnGridChange() { NoteOnGridChanged(0); }
    void OnDurationGridChange() { DurationGridChanged(0); }
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // Each change may move the other grid and run the other's handling; depth bounds the chain.
    void NoteOnGridChanged(int depth);
    void DurationGridChanged(int depth);
    void EnableQuantization(bool on);

    CMidi& m_song;
    CButton m_noneBox;
    CButton m_tupletsBox;
    CButton m_byChannelBox;
    CComboBox m_noteOnList;
    CComboBox m_durationList;
    CComboBox m_maxVoicesList;
    CComboBox m_measuresList;
    CComboBox m_systemsList;
};
